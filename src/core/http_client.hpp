#pragma once
// The one way to make an HTTP client. Every client speaks only http and https
// (requests and redirects), or https alone when its user asks, verifies
// certificates against the system CA store unless its user says otherwise, and
// times out after 30 s by default.
#include <chrono>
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
};

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<Header> headers;
  std::optional<std::string> body;
  std::vector<FormPart> form;  // non-empty: sent as multipart/form-data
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
  // "error sending request for url (http://…)" and its five siblings.
  std::string text() const;
};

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
