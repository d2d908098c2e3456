/*
 * Turns a save run into one mail and hands it to libcurl, or checks with a NOOP that the
 * configured server can be used. deliver_to_smtp builds the complete message in memory first, so a
 * bad address or an unreadable file fails before the server is contacted. Delivery and test both
 * take their connection data from smtp_transport and run one curl session through perform, which
 * collects the server's lines by way of curl's debug callback. After a failure smtp_replies cuts
 * those lines into replies and smtp_error maps the outcome to an error string.
 */
#include "send/smtp_delivery.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <memory>

#include "core/http_client.hpp"
#include "core/read_file.hpp"
#include "core/white_space.hpp"
#include "core/http_errors.hpp"
#include "send/smtp_message.hpp"

namespace vb {
namespace {

struct SecurityMode {
  SmtpSecurity security;
  std::string_view scheme;
  bool starttls;
  std::uint16_t default_port;
};

// The first row doubles as the fallback of smtp_transport: a setting that no row matches gets
// STARTTLS on port 587. A new SmtpSecurity value therefore needs a row here.
constexpr SecurityMode security_modes[] = {
    {SmtpSecurity::starttls, "smtp", true, 587},
    {SmtpSecurity::tls, "smtps", false, 465},
    {SmtpSecurity::none, "smtp", false, 25},
};

// Replies that refuse the login.
constexpr int auth_codes[] = {530, 534, 535};

// Only what the server sent is kept: curl's own lines would include the
// AUTH argument, which holds the password.
struct Received {
  std::string text;
  bool noop_sent = false;  // the connection and TLS were through
  bool logged_in = false;  // the server accepted the login (235)
};

// Runs for the traffic of a session, with the Received that perform registered. A piece that would
// push the text past 1 MiB is dropped whole, yet the flags are still updated, so an accepted login
// is noticed even when the text is full. Of outgoing data nothing is copied; just the NOOP prefix
// is looked for.
int keep_server_lines(CURL*, curl_infotype type, char* data, std::size_t size, void* user) {
  // A bound for a server that talks without end; replies of interest are short.
  constexpr std::size_t limit = 1 << 20;
  auto& received = *static_cast<Received*>(user);
  if (type == CURLINFO_HEADER_IN && received.text.size() + size <= limit) received.text.append(data, size);
  if (type == CURLINFO_HEADER_IN && std::string_view(data, size).starts_with("235")) received.logged_in = true;
  if (type == CURLINFO_HEADER_OUT && std::string_view(data, size).starts_with("NOOP")) received.noop_sent = true;
  return 0;
}

// The read position in the message during one transfer. It holds a reference, so the message
// string must outlive the session.
struct Upload {
  const std::string& text;
  std::size_t offset = 0;
};

// Copies the next piece of the message into curl's buffer. With 100000 bytes of text and a buffer
// of 65536, the calls return 65536, then 34464, then 0, and the 0 tells curl that the message is
// complete.
std::size_t read_message(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto& upload = *static_cast<Upload*>(user);
  const std::size_t n = std::min(size * count, upload.text.size() - upload.offset);
  std::copy_n(upload.text.data() + upload.offset, n, buffer);
  upload.offset += n;
  return n;
}

// Claims every byte as consumed, since curl aborts a transfer when a write function returns less.
// Without a write function curl would print the data to standard output.
std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

struct CurlDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// One session on a configured handle; the failure with the reply that ended it.
std::optional<SmtpFailure> perform(CURL* easy, const SmtpTransport& transport, Received& received) {
  // Starts out empty, so the first byte tells later whether curl wrote any detail about the
  // failure.
  char error_buffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(easy, CURLOPT_URL, transport.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  // Stops curl from using signals for its time-outs, which do not go well with several threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, long(transport.timeout.count()));
  // A server silent for the time-out ends the session.
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, long(transport.timeout.count()));
  // CURLUSESSL_ALL makes the session fail when the server offers no STARTTLS, instead of sending
  // the login in plain text. With smtps the scheme itself brings TLS, so NONE takes nothing away
  // there.
  curl_easy_setopt(easy, CURLOPT_USE_SSL, transport.starttls ? long(CURLUSESSL_ALL) : long(CURLUSESSL_NONE));
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, transport.insecure ? 0L : 1L);
  // 2 demands that the certificate matches the host name; `insecure` turns off this check together
  // with the one of the certificate chain.
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, transport.insecure ? 0L : 2L);
  if (transport.credentials) {
    curl_easy_setopt(easy, CURLOPT_USERNAME, transport.credentials->first.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, transport.credentials->second.c_str());
  }
  // curl hands the reply texts only to a debug function, and calls it only in
  // verbose mode; the function keeps the server's lines and prints nothing.
  curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, keep_server_lines);
  curl_easy_setopt(easy, CURLOPT_DEBUGDATA, &received);
  curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);

  const CURLcode code = curl_easy_perform(easy);
  if (code == CURLE_OK) return std::nullopt;
  SmtpFailure failure;
  long last_code = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &last_code);
  // The response code is the last one received, whatever ended the session. If the connection
  // drops after a 250, no reply is recorded and the failure is told by its text or time-out
  // instead.
  if (last_code >= 400 && last_code < 600) {
    const auto replies = smtp_replies(received.text);
    // Searched from the end, because the same code may have come earlier in the session and the
    // latest one belongs to the failure.
    for (auto reply = replies.rbegin(); reply != replies.rend(); ++reply) {
      if (reply->code == last_code) {
        failure.reply = *reply;
        break;
      }
    }
    // The code is known even when its text was not kept, for instance because the size bound was
    // reached.
    if (!failure.reply) failure.reply = SmtpReply{int(last_code), ""};
  }
  failure.timeout = code == CURLE_OPERATION_TIMEDOUT;
  failure.message = curl_easy_strerror(code);
  if (error_buffer[0] != '\0') failure.message.append(": ").append(error_buffer);
  return failure;
}

// A failure without a reply or a time-out, so smtp_error classifies it by its message.
std::optional<SmtpFailure> client_failure(std::string message) { return SmtpFailure{std::nullopt, false, std::move(message)}; }

}  // namespace

std::vector<SmtpReply> smtp_replies(std::string_view received) {
  std::vector<SmtpReply> replies;
  std::optional<SmtpReply> open;
  while (!received.empty()) {
    const auto end = received.find('\n');
    std::string_view line = received.substr(0, end);
    received.remove_prefix(end == std::string_view::npos ? received.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // A bare "250" counts as coded, while "2500 x" does not, as its fourth character is neither a
    // blank nor a hyphen.
    const bool coded = line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
                       std::isdigit(static_cast<unsigned char>(line[1])) &&
                       std::isdigit(static_cast<unsigned char>(line[2])) &&
                       (line.size() == 3 || line[3] == ' ' || line[3] == '-');
    if (!coded) continue;
    const int code = std::stoi(std::string(line.substr(0, 3)));
    const std::string_view text = line.size() > 4 ? line.substr(4) : std::string_view();
    // A line with another code starts afresh, and the unfinished reply before it is dropped.
    if (!open || open->code != code) open = SmtpReply{code, ""};
    if (!text.empty()) open->text.append(open->text.empty() ? "" : " ").append(text);
    // A blank after the code, or nothing at all, marks the last line of a reply. A reply whose
    // last line never arrived is not returned.
    if (line.size() == 3 || line[3] == ' ') {
      replies.push_back(std::move(*open));
      open.reset();
    }
  }
  return replies;
}

// Checks the settings and fetches the password without contacting the server. An empty user leaves
// `credentials` unset, and perform then sets no login on the handle.
Result<SmtpTransport> smtp_transport(const Smtp& settings, const SecretPlaces& secrets_dir) {
  if (trim_white_space(settings.host).empty()) return fail("err.dest_config:host");
  const SecurityMode* mode = &security_modes[0];
  for (const SecurityMode& entry : security_modes) {
    if (entry.security == settings.security) mode = &entry;
  }
  SmtpTransport transport;
  transport.starttls = mode->starttls;
  transport.insecure = settings.insecure;
  const std::uint16_t port = settings.port == 0 ? mode->default_port : settings.port;
  // The host as stored; an IPv6 address needs its brackets in the URL.
  const bool ipv6 = settings.host.find(':') != std::string::npos && !settings.host.starts_with('[');
  transport.url = std::string(mode->scheme) + "://" + (ipv6 ? "[" + settings.host + "]" : settings.host) + ":" +
                  std::to_string(port);
  if (!settings.user.empty()) {
    if (trim_white_space(settings.password_secret).empty()) return fail("err.dest_config:password_secret");
    transport.credentials.emplace(settings.user, VB_TRY(secret_get(secrets_dir, settings.password_secret)));
  }
  return transport;
}

// A reply of the server takes precedence over a time-out, and both over the message text. For
// example, 535 gives "err.dest_auth", and 451 with the text "try later" gives
// "err.dest_rejected:transient error (451): try later".
std::string smtp_error(const SmtpFailure& failure) {
  if (failure.reply) {
    for (const int code : auth_codes) {
      if (failure.reply->code == code) return "err.dest_auth";
    }
    std::string text = failure.reply->code < 500 ? "err.dest_rejected:transient error (" : "err.dest_rejected:permanent error (";
    text += std::to_string(failure.reply->code) + ")";
    if (!failure.reply->text.empty()) text += ": " + failure.reply->text;
    return text;
  }
  if (failure.timeout) return "err.dest_unreachable:timeout";
  return classify_error_text(failure.message);
}

std::optional<SmtpFailure> smtp_send(const SmtpTransport& transport, const std::string& sender,
                                     const std::vector<std::string>& recipients, const std::string& message) {
  (void)http_client_builder();  // initialises curl once per process
  const std::unique_ptr<CURL, CurlDeleter> easy(curl_easy_init());
  if (!easy) return client_failure("curl could not start a session");
  curl_slist* list = nullptr;
  for (const std::string& recipient : recipients) {
    // On failure curl_slist_append returns null and leaves the old list alone, so `list` must stay
    // reachable to be freed.
    curl_slist* longer = curl_slist_append(list, ("<" + recipient + ">").c_str());
    if (longer == nullptr) {
      curl_slist_free_all(list);
      return client_failure("out of memory");
    }
    list = longer;
  }
  // curl keeps a pointer to this list without copying it; it has to live until perform has
  // returned.
  const std::unique_ptr<curl_slist, ListDeleter> rcpt(list);
  const std::string from = "<" + sender + ">";
  Upload upload{message};
  curl_easy_setopt(easy.get(), CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(easy.get(), CURLOPT_MAIL_RCPT, rcpt.get());
  curl_easy_setopt(easy.get(), CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(easy.get(), CURLOPT_READFUNCTION, read_message);
  curl_easy_setopt(easy.get(), CURLOPT_READDATA, &upload);
  curl_easy_setopt(easy.get(), CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
  Received received;
  return perform(easy.get(), transport, received);
}

std::optional<SmtpFailure> smtp_connection_test(const SmtpTransport& transport) {
  (void)http_client_builder();
  const std::unique_ptr<CURL, CurlDeleter> easy(curl_easy_init());
  if (!easy) return client_failure("curl could not start a session");
  // Without a sender curl runs the custom command after EHLO, STARTTLS and
  // the login: the whole path of a delivery, no mail.
  curl_easy_setopt(easy.get(), CURLOPT_CUSTOMREQUEST, "NOOP");
  curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, discard);
  Received received;
  // The result is held back, because what `received` noted during the session can outweigh an
  // error.
  auto failure = perform(easy.get(), transport, received);
  // Once NOOP goes out after the login (curl goes on without one when the
  // server offers none), everything a delivery needs has been accepted;
  // servers that refuse NOOP itself (502) still take mail.
  if (received.noop_sent && (!transport.credentials || received.logged_in)) return std::nullopt;
  return failure;
}

// All files share one target text, since a single message carries them to all recipients.
std::vector<DeliveredItem> smtp_items(const Smtp& settings, const std::vector<std::filesystem::path>& files) {
  std::string target;
  for (const std::string& entry : settings.to) target += (target.empty() ? "" : ", ") + entry;
  return delivered_items(files, target);
}

// All or nothing: the first file that cannot be read fails the whole delivery. `files` must not be
// empty, as its first entry feeds the subject and body templates.
Delivered deliver_to_smtp(const Smtp& settings, const std::vector<std::filesystem::path>& files,
                          const DeliveryContext& context) {
  MailMessage message;
  auto from = parse_mailbox(trim_white_space(settings.from));
  if (!from) return fail("err.dest_config:from");
  message.from = std::move(*from);
  const std::string subject_template = settings.subject.empty() ? "Scan" : settings.subject;
  message.subject = expand_name_template(subject_template, files.front(), files.size(), context.date);
  if (settings.to.empty()) return fail("err.dest_config:to");
  for (const std::string& entry : settings.to) {
    auto to = parse_mailbox(trim_white_space(entry));
    if (!to) return fail("err.dest_config:to");
    message.to.push_back(std::move(*to));
  }
  message.body = expand_name_template(settings.body, files.front(), files.size(), context.date);
  for (const std::filesystem::path& file : files) {
    auto bytes = read_file(file);
    if (!bytes) return fail("err.dest_file:" + bytes.error());
    std::string name = VB_TRY(file_name_text(file));
    // Has to come before the next line, which moves `name` away.
    std::string content_type = attachment_content_type(name);
    message.attachments.push_back({std::move(name), std::move(content_type), std::move(*bytes)});
  }
  const std::string text = mail_message_text(message, std::time(nullptr), mail_boundary());
  const SmtpTransport transport = VB_TRY(smtp_transport(settings, context.secrets_dir));
  std::vector<std::string> recipients;
  // The envelope takes bare addresses, to which smtp_send adds the angle brackets; the message
  // text is made from the whole mailboxes.
  for (const Mailbox& to : message.to) recipients.push_back(to.address);
  if (const auto failure = smtp_send(transport, message.from.address, recipients, text)) return fail(smtp_error(*failure));
  return smtp_items(settings, files);
}

// Uses the same transport and error mapping as a delivery, but does not look at `from`, `to` or
// the files.
Result<std::string> smtp_test(const Smtp& settings, const SecretPlaces& secrets_dir) {
  const SmtpTransport transport = VB_TRY(smtp_transport(settings, secrets_dir));
  if (const auto failure = smtp_connection_test(transport)) return fail(smtp_error(*failure));
  return std::string();
}

}  // namespace vb
