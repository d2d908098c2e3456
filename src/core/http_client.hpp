#pragma once
// The one way to make an HTTP client. Every client speaks only http and https
// (requests and redirects), or https alone when its user asks, verifies
// certificates against the system CA store unless its user says otherwise, and
// times out after 30 s by default.
#include <chrono>
#include <cstdio>
#include <expected>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vb::http {

struct Header {
  std::string name;
  std::string value;
};

// One part of a multipart/form-data body: a text value, or a file's bytes.
struct FormPart {
  std::string name;
  std::string value;
  std::optional<std::string> file_name;
  std::optional<std::string> content_type;
  // Read from disk while sending instead of `value`, so a large scan is never
  // held in memory whole.
  std::optional<std::filesystem::path> file;
};

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<Header> headers;
  std::optional<std::string> body;
  // The body streamed from this open file (a PUT of a scan), from its start.
  // The caller opens it, so a file that cannot be read fails before sending.
  std::FILE* body_file = nullptr;
  std::vector<FormPart> form;  // non-empty: sent as multipart/form-data
  // Statuses the caller goes on with. Of any other reply only the first
  // Options::unaccepted_body_bytes are read: an error page is wanted for an
  // excerpt, and a server must not make us read an endless one.
  bool (*accepted)(long status) = nullptr;
  // When set, the body of a reply with a status below 400 goes here chunk by
  // chunk as it arrives instead of into Response::body (large downloads stay
  // out of memory); answering false ends the transfer as a body error. Error
  // replies still land in Response::body, so their text never mixes into a
  // download.
  std::function<bool(std::string_view chunk)> body_sink{};
  // This request's whole-exchange time-out in place of Options::timeout.
  std::optional<std::chrono::milliseconds> timeout{};
};

struct Response {
  long status = 0;
  std::vector<Header> headers;  // in the order received
  std::string body;
  bool body_cut = false;  // an unaccepted reply's body was read only in part
  // First header of that name, compared without regard to ASCII case.
  const std::string* header(std::string_view name) const;
};

// The failure of one exchange, described the way users see it.
struct Error {
  enum class Kind { builder, request, body, decode, redirect, upgrade };
  Kind kind = Kind::request;
  std::string url;       // empty when the failure belongs to no request
  std::string cause;     // the library's own explanation, for logs and mapping
  bool timeout = false;  // the time-out ended the exchange
  bool connect = false;  // no connection could be made
  bool too_large = false;  // the reply body passed Options::max_body_bytes
  // `url` never holds a password: the text goes into reports and logs.
  // "error sending request for url (http://…)" and its five siblings.
  std::string text() const;
};

// The URL with the password of its user information left out ("user@host"
// stays): for every text that a user or a log may see.
std::string url_without_password(std::string_view url);

// True when the header name or value holds CR, LF or NUL, which would end the
// header line early and let the rest pose as further headers.
bool breaks_header_line(std::string_view text);

template <class T>
using HttpResult = std::expected<T, Error>;

struct Options {
  std::chrono::milliseconds timeout{30'000};  // whole exchange; 0 means none
  std::optional<std::chrono::milliseconds> connect_timeout;
  bool verify_tls = true;
  bool follow_redirects = true;
  long max_redirects = 10;
  bool use_proxy = true;
  std::optional<std::pair<std::string, std::string>> basic_auth;
  std::vector<Header> default_headers;
  // Replies larger than this fail as a body error instead of exhausting memory.
  std::uint64_t max_body_bytes = 512ull << 20;
  std::uint64_t unaccepted_body_bytes = 64ull << 10;
  // A CA bundle to trust instead of the system's (tests with their own CA).
  std::optional<std::string> ca_file;
  // Requests and redirects to https addresses only.
  bool https_only = false;
  // A transfer slower than bytes_per_second for the whole window ends as a
  // time-out: a peer that stops sending cannot hold a request forever.
  struct LowSpeed {
    long bytes_per_second = 1;
    std::chrono::seconds window{60};
  };
  std::optional<LowSpeed> low_speed;
};

class Client {
 public:
  explicit Client(Options options);
  ~Client();
  Client(Client&&) noexcept;
  Client& operator=(Client&&) noexcept;

  HttpResult<Response> send(const Request& request) const;
  const Options& options() const { return options_; }
  bool valid() const;

 private:
  Options options_;
  struct Handle;
  std::unique_ptr<Handle> handle_;
};

class ClientBuilder {
 public:
  ClientBuilder& timeout(std::chrono::milliseconds value) { options_.timeout = value; return *this; }
  ClientBuilder& connect_timeout(std::chrono::milliseconds value) { options_.connect_timeout = value; return *this; }
  ClientBuilder& accept_invalid_certificates(bool accept) { options_.verify_tls = !accept; return *this; }
  ClientBuilder& follow_redirects(bool follow) { options_.follow_redirects = follow; return *this; }
  ClientBuilder& no_proxy() { options_.use_proxy = false; return *this; }
  ClientBuilder& basic_auth(std::string user, std::string password) {
    options_.basic_auth.emplace(std::move(user), std::move(password));
    return *this;
  }
  ClientBuilder& default_header(std::string name, std::string value) {
    options_.default_headers.push_back({std::move(name), std::move(value)});
    return *this;
  }
  ClientBuilder& max_body_bytes(std::uint64_t value) { options_.max_body_bytes = value; return *this; }
  ClientBuilder& ca_file(std::string path) { options_.ca_file = std::move(path); return *this; }
  ClientBuilder& https_only() { options_.https_only = true; return *this; }
  ClientBuilder& low_speed_limit(long bytes_per_second, std::chrono::seconds window) {
    options_.low_speed = Options::LowSpeed{bytes_per_second, window};
    return *this;
  }
  const Options& options() const { return options_; }
  HttpResult<Client> build() const;

 private:
  Options options_;
};

}  // namespace vb::http

namespace vb {
// Initialises the HTTP library once per process (race-free) and gives a builder
// with a 30-second request time-out; each user adjusts it.
http::ClientBuilder http_client_builder();
}  // namespace vb
