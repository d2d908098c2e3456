/*
 * Runs blocking HTTP exchanges over libcurl. A builder copies its options into a client that owns
 * one curl handle; each send resets that handle, sets it up from the options and the request, and
 * performs the transfer. While curl runs, the header and body callbacks fill a record on send's
 * stack, and the body callback can end the transfer early. Afterwards send turns curl's result
 * code and that record's flags into a response or a classified error. Clients come from
 * http_client_builder, so curl's global set-up precedes the first handle.
 */
#include "core/http_client.hpp"

#include <curl/curl.h>

#include <sys/stat.h>

#include <algorithm>
#include <mutex>

#include "core/text.hpp"

namespace vb {

http::ClientBuilder http_client_builder() {
  // curl_global_init is not thread-safe on its own; call_once makes the first
  // caller install the TLS back end and every later caller wait for it.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  return http::ClientBuilder{};
}

}  // namespace vb

namespace vb::http {

// The cause is left out of this text; callers that want the library's explanation read it
// separately.
std::string Error::text() const {
  std::string text;
  switch (kind) {
    case Kind::builder: text = "builder error"; break;
    case Kind::request: text = "error sending request"; break;
    case Kind::body: text = "request or response body error"; break;
    case Kind::decode: text = "error decoding response body"; break;
    case Kind::redirect: text = "error following redirect"; break;
    case Kind::upgrade: text = "error upgrading connection"; break;
  }
  if (!url.empty()) text += " for url (" + url_without_password(url) + ")";
  return text;
}

std::string url_without_password(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::string(url);
  const auto authority_start = scheme_end + 3;
  // Ending the authority here keeps an '@' in a path or query from being taken for the end of user
  // information.
  const auto authority_end = url.find_first_of("/?#\\", authority_start);
  const std::string_view authority =
      url.substr(authority_start, authority_end == std::string_view::npos ? std::string_view::npos : authority_end - authority_start);
  // The last '@' counts, so a password that itself holds one goes whole: "u:a@b@host" becomes
  // "u@host".
  const auto at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  // Only the part before the '@' is searched, since a colon after it introduces the port.
  const auto colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos) return std::string(url);
  std::string text(url.substr(0, authority_start + colon));
  text.append(url.substr(authority_start + at));
  return text;
}

// The explicit length 3 is needed: built from the bare literal, the view would stop at the NUL and
// never look for it.
bool breaks_header_line(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

// The pointer refers into `headers` and is valid only while that vector is unchanged; nullptr
// means no such header.
const std::string* Response::header(std::string_view name) const {
  const std::string wanted = ascii_lower(name);
  for (const Header& h : headers) {
    if (ascii_lower(h.name) == wanted) return &h.value;
  }
  return nullptr;
}

struct Client::Handle {
  CURL* easy = nullptr;
  ~Handle() {
    if (easy) curl_easy_cleanup(easy);
  }
};

Client::Client(Options options) : options_(std::move(options)), handle_(std::make_unique<Handle>()) {
  handle_->easy = curl_easy_init();
}
// The destructor and moves are defined here because unique_ptr<Handle> needs the complete Handle
// type to delete it.
Client::~Client() = default;
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;

// False after a failed curl_easy_init and for a moved-from client, whose handle_ is null. send()
// dereferences handle_ without a test, so such a client must not send.
bool Client::valid() const { return handle_ && handle_->easy; }

// The options are copied, so one builder can make several clients, each with its own handle.
HttpResult<Client> ClientBuilder::build() const {
  Client client(options_);
  if (!client.valid()) return std::unexpected(Error{Error::Kind::builder, "", "curl_easy_init failed"});
  return client;
}

namespace {

// State of one send(), reached by the callbacks through curl's user pointer. `sink` borrows the
// request's function. `status` is what on_body saw at the first chunk; response.status is filled
// only after the transfer.
struct Exchange {
  CURL* easy = nullptr;
  Response response;
  bool (*accepted)(long status) = nullptr;
  const std::function<bool(std::string_view)>* sink = nullptr;
  bool sink_failed = false;
  long status = 0;
  std::uint64_t max_body = 0;
  std::uint64_t unaccepted_body = 0;
  bool too_large = false;
  bool headers_done = false;
  bool status_checked = false;
  bool unaccepted = false;
};

// Any return value other than n makes curl stop with CURLE_WRITE_ERROR; the flags set before each
// return 0 tell send() which reason applied.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  const size_t n = size * count;
  exchange->headers_done = true;
  // The status is looked up once, at the first chunk. It is the final reply's, because curl does
  // not deliver the bodies of redirects it follows.
  if (!exchange->status_checked) {
    exchange->status_checked = true;
    curl_easy_getinfo(exchange->easy, CURLINFO_RESPONSE_CODE, &exchange->status);
    exchange->unaccepted = exchange->accepted && !exchange->accepted(exchange->status);
  }
  // This branch comes before both size limits, so max_body does not bound a streamed download.
  if (exchange->sink && *exchange->sink && exchange->status < 400) {
    if ((*exchange->sink)(std::string_view(data, n))) return n;
    exchange->sink_failed = true;
    return 0;
  }
  std::string& body = exchange->response.body;
  // With a limit of 65536, 60000 bytes held and a chunk of 16384, the append takes 5536 bytes. The
  // stored body never passes the limit, so the subtraction cannot wrap; a body of exactly the
  // limit is not cut.
  if (exchange->unaccepted && body.size() + n > exchange->unaccepted_body) {
    // Enough of an error page for its excerpt; the rest is not read.
    body.append(data, exchange->unaccepted_body - body.size());
    exchange->response.body_cut = true;
    return 0;  // ends the transfer; send() answers the reply read so far
  }
  if (body.size() + n > exchange->max_body) {
    exchange->too_large = true;
    return 0;  // makes curl fail the transfer
  }
  body.append(data, n);
  return n;
}

// curl calls this once per header line, line ending included. It returns n on every path, so no
// header can fail the transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  const size_t n = size * count;
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    // A new status line: a redirect or a 100 Continue came before.
    exchange->response.headers.clear();
    return n;
  }
  if (line.empty()) {
    // The blank line closes a header block. The flag separates failures before a reply from those
    // during its body, which kind_of() and the `connect` test rely on.
    exchange->headers_done = true;
    return n;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return n;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  exchange->response.headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
  return n;
}

// Codes without a case of their own are sorted by progress: a broken connection is a request error
// before the headers ended and a body error after.
Error::Kind kind_of(CURLcode code, const Exchange& exchange) {
  switch (code) {
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return Error::Kind::builder;
    case CURLE_TOO_MANY_REDIRECTS:
      return Error::Kind::redirect;
    case CURLE_BAD_CONTENT_ENCODING:
      return Error::Kind::decode;
    default:
      return exchange.headers_done || exchange.too_large ? Error::Kind::body : Error::Kind::request;
  }
}

size_t read_body_file(char* buffer, size_t size, size_t count, void* user) {
  auto* file = static_cast<std::FILE*>(user);
  const size_t n = std::fread(buffer, 1, size * count, file);
  // Returning 0 would tell curl the file had ended, and a failed read would pass for a complete
  // upload.
  if (n == 0 && std::ferror(file)) return CURL_READFUNC_ABORT;
  return n;
}

bool header_is_safe(const Header& h) { return !breaks_header_line(h.name) && !breaks_header_line(h.value); }

}  // namespace

// An HTTP error status is still a Response, not an Error. Although const, this reconfigures the
// shared handle, so two threads must not send on one client at once.
HttpResult<Response> Client::send(const Request& request) const {
  const std::string shown_url = url_without_password(request.url);
  // curl sends a line break inside a header verbatim: the rest of the value
  // would arrive as headers of its own.
  for (const auto* list : {&options_.default_headers, &request.headers}) {
    for (const Header& h : *list) {
      if (!header_is_safe(h)) return std::unexpected(Error{Error::Kind::builder, shown_url, "header holds a line break"});
    }
  }
  CURL* easy = handle_->easy;
  // Clears the previous request's options but keeps live connections and the DNS cache, so later
  // sends can reuse them.
  curl_easy_reset(easy);
  Exchange exchange;
  exchange.easy = easy;
  exchange.accepted = request.accepted;
  exchange.max_body = options_.max_body_bytes;
  exchange.unaccepted_body = options_.unaccepted_body_bytes;
  exchange.sink = &request.body_sink;

  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  // A scanner's Location or a typed address must never reach file:// or any
  // other protocol curl knows.
  const char* protocols = options_.https_only ? "https" : "http,https";
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  if (options_.low_speed) {
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, options_.low_speed->bytes_per_second);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options_.low_speed->window.count()));
  }
  // Keeps curl from using signals for time-outs, which would disturb a multi-threaded process.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.value_or(options_.timeout).count()));
  if (options_.connect_timeout) {
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect_timeout->count()));
  }
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, options_.follow_redirects ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, options_.max_redirects);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, options_.verify_tls ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, options_.verify_tls ? 2L : 0L);
  // "*" matches every host, so proxies named in environment variables are ignored too.
  if (!options_.use_proxy) curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
  if (options_.ca_file) curl_easy_setopt(easy, CURLOPT_CAINFO, options_.ca_file->c_str());
  if (options_.basic_auth) {
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
    curl_easy_setopt(easy, CURLOPT_USERNAME, options_.basic_auth->first.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, options_.basic_auth->second.c_str());
  }
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &exchange);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &exchange);

  // curl does not copy this list; it must live until curl_easy_perform returns.
  curl_slist* headers = nullptr;
  // curl adds "Expect: 100-continue" to large bodies; peers such as scanners
  // do not all answer it.
  headers = curl_slist_append(headers, "Expect:");
  const auto add_header = [&](const Header& h) {
    // curl reads "Name:" with nothing after it as an order to drop the header; "Name;" sends it
    // with an empty value.
    const std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
    headers = curl_slist_append(headers, line.c_str());
  };
  // Both lists are appended, so a request header with a default's name is sent beside it, not in
  // its place.
  for (const Header& h : options_.default_headers) add_header(h);
  for (const Header& h : request.headers) add_header(h);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

  curl_mime* mime = nullptr;
  // The first body source present wins: form, then file, then string.
  if (!request.form.empty()) {
    mime = curl_mime_init(easy);
    for (const FormPart& part : request.form) {
      curl_mimepart* field = curl_mime_addpart(mime);
      curl_mime_name(field, part.name.c_str());
      if (part.file) curl_mime_filedata(field, part.file->c_str());
      else curl_mime_data(field, part.value.data(), part.value.size());
      // Must follow curl_mime_filedata, which sets the part's file name from the path and would
      // overwrite this one.
      if (part.file_name) curl_mime_filename(field, part.file_name->c_str());
      if (part.content_type) curl_mime_type(field, part.content_type->c_str());
    }
    curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime);
  } else if (request.body_file) {
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, read_body_file);
    curl_easy_setopt(easy, CURLOPT_READDATA, request.body_file);
    // If the size cannot be had, curl is left with an unknown length and the upload still goes
    // ahead.
    if (struct stat info; ::fstat(::fileno(request.body_file), &info) == 0) {
      curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(info.st_size));
    }
  } else if (request.body) {
    // curl keeps this pointer without copying, so the request's body must stay unchanged during
    // the transfer. The explicit size lets it hold NUL bytes.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body->data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
  }
  // A GET with a string body or form goes to the last branch instead, which changes only the verb;
  // CURLOPT_HTTPGET would discard the body.
  if (request.method == "GET" && !request.body && request.form.empty()) {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    // With the verb alone replaced, curl would wait for a body that a HEAD reply never has.
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (request.method != "POST") {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  char error_buffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_buffer);
  const CURLcode code = curl_easy_perform(easy);
  curl_slist_free_all(headers);
  if (mime) curl_mime_free(mime);
  // Keep no pointer to this call's buffers in the reusable handle.
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);

  // on_body stopped this transfer on purpose, so the write error counts as success and the excerpt
  // is returned.
  if (code == CURLE_WRITE_ERROR && exchange.response.body_cut) {
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &exchange.response.status);
    return std::move(exchange.response);
  }
  if (code != CURLE_OK) {
    Error error;
    error.kind = kind_of(code, exchange);
    error.url = shown_url;
    // The flags come first because both cases reach here as a plain write error, whose text would
    // hide the reason.
    error.cause = exchange.too_large     ? "response body too large"
                  : exchange.sink_failed ? "the body could not be stored"
                                         : (error_buffer[0] ? error_buffer : curl_easy_strerror(code));
    error.timeout = code == CURLE_OPERATION_TIMEDOUT;
    error.too_large = exchange.too_large;
    // A time-out before any header block ended counts as no connection, even if the peer accepted
    // it: a silent server gives kind request with both `timeout` and `connect` true.
    error.connect = code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST ||
                    code == CURLE_COULDNT_RESOLVE_PROXY ||
                    (code == CURLE_OPERATION_TIMEDOUT && !exchange.headers_done);
    return std::unexpected(std::move(error));
  }
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &exchange.response.status);
  return std::move(exchange.response);
}

}  // namespace vb::http
