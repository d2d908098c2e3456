// paperless-double: see README.md beside this file.
#include <httplib.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// The defaults let answer() return just a status and a body, as in {404, "..."}, and still send
// JSON.
struct Reply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
};

// Answers from the configuration and a few counters that live as long as the process, so replies
// depend on what was requested before. handle() is the sole entry: it logs the request, then lets
// answer() pick the reply.
class Double {
 public:
  Double(json config, std::string log_path) : config_(std::move(config)), log_(log_path, std::ios::app) {}

  void handle(const httplib::Request& req, httplib::Response& res, const json& parts) {
    // The HTTP library runs handlers on several threads. One lock covers the log line and the
    // counters, so lines never interleave and each request takes its own turn.
    std::lock_guard lock(mutex_);
    json headers = json::object();
    for (const auto& [name, value] : req.headers) {
      // These come from the server library, not from the client.
      if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" && name != "LOCAL_PORT") {
        headers[name] = value;
      }
    }
    json line = {{"method", req.method}, {"target", req.target}, {"path", req.path}, {"headers", headers}};
    // Null marks a request without a body reader; its log line then has no "parts" member.
    if (!parts.is_null()) line["parts"] = parts;
    // Logged before answering, so refused requests show up too. The replace handler keeps dump()
    // from throwing on invalid UTF-8, and the flush lets a reader see the line before the client
    // gets its reply.
    log_ << line.dump(-1, ' ', false, json::error_handler_t::replace) << "\n" << std::flush;
    const Reply reply = answer(req);
    res.status = reply.status;
    if (req.path == "/api/documents/" && config_.contains("x_version")) {
      res.set_header("X-Version", config_["x_version"].get<std::string>());
    }
    res.set_content(reply.body, reply.content_type.c_str());
  }

 private:
  Reply answer(const httplib::Request& req) {
    const std::string token = config_.value("token", "");
    // Comes before the configured replies, so an override cannot be reached with a wrong token.
    if (req.get_header_value("Authorization") != "Token " + token) return {401, R"({"detail":"Invalid token."})"};
    const std::string route = req.method + " " + req.path;
    // Overrides are keyed by method and path, such as "GET /api/tasks/", without the query. They
    // win over all built-in routes below.
    if (const auto overrides = config_["replies"].find(route); config_.contains("replies") &&
                                                               overrides != config_["replies"].end()) {
      // Replies are used in order and the last one repeats: two entries are served as 0, 1, 1, 1.
      const std::size_t turn = std::min(turns_[route]++, overrides->size() - 1);
      const json& r = (*overrides)[turn];
      std::string body = r.value("body", "");
      if (r.value("latin1", false)) body = latin1(body);
      return {r.value("status", 200), body, r.value("content_type", "application/json")};
    }
    if (req.method == "POST" && req.path == "/api/documents/post_document/") {
      // Counted even when a fixed upload reply is configured, because the task answer below
      // derives its document number from it.
      ++uploads_;
      if (config_.contains("upload_reply")) return {200, config_["upload_reply"].get<std::string>()};
      return {200, json("task-" + std::to_string(uploads_)).dump()};
    }
    if (req.method == "GET" && req.path == "/api/tasks/") {
      if (config_.contains("task_replies")) {
        const json& replies = config_["task_replies"];
        const std::size_t turn = std::min(task_polls_++, replies.size() - 1);
        return {200, replies[turn].get<std::string>()};
      }
      const std::string id = req.get_param_value("task_id");
      // Every task is reported as done at once. The document number follows the upload count, so
      // after the first upload it is "101".
      return {200, json::array({{{"task_id", id}, {"status", "SUCCESS"}, {"result", "Success."},
                                 {"related_document", std::to_string(100 + uploads_)}}})
                       .dump()};
    }
    // Must stand before the general list route, whose pattern matches this path as well.
    if (req.method == "GET" && req.path == "/api/documents/") {
      return {200, R"({"count":0,"next":null,"previous":null,"results":[]})"};
    }
    if (req.method == "GET" && req.path.starts_with("/api/") && req.path.ends_with("/")) {
      // Cuts off "/api/" and the closing slash: "/api/tags/" has 10 characters, so 4 are taken
      // from position 5, giving "tags".
      const std::string kind = req.path.substr(5, req.path.size() - 6);
      // When set, this replaces every configured list, whatever kind is asked for.
      if (config_.contains("endless")) return endless_page(req, config_["endless"]);
      if (config_.contains("lists") && config_["lists"].contains(kind)) return page(req, kind, config_["lists"][kind]);
    }
    return {404, R"({"detail":"Not found."})"};
  }

  // The body's characters below U+0100 as single bytes: a server that
  // answers in ISO-8859-1.
  static std::string latin1(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
      const auto c = static_cast<unsigned char>(utf8[i]);
      if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
        // C2 and C3 lead exactly the characters U+0080 to U+00FF. For C3 A9 the low bits give C0
        // and 29, joined to E9. Longer sequences are copied unchanged.
        out.push_back(static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F)));
      } else {
        out.push_back(utf8[i]);
      }
    }
    return out;
  }

  static Reply page(const httplib::Request& req, const std::string& kind, std::size_t count) {
    const std::size_t size = std::stoul(req.get_param_value("page_size").empty() ? "25" : req.get_param_value("page_size"));
    const std::size_t number = std::stoul(req.get_param_value("page").empty() ? "1" : req.get_param_value("page"));
    const std::size_t first = (number - 1) * size;
    // A page past the end is an error, but an empty list still answers 200 with no results. With
    // 30 entries and size 25, page 2 holds ids 26 to 30 and has no next link.
    if (size == 0 || (first >= count && count > 0)) return {404, R"({"detail":"Invalid page."})"};
    json results = json::array();
    for (std::size_t id = first + 1; id <= std::min(count, first + size); ++id) {
      results.push_back({{"id", id}, {"slug", kind + "-" + std::to_string(id)},
                         {"name", kind + " " + std::to_string(id)}, {"document_count", 0}});
    }
    // Built from the Host header, so the client is led back to the address and port it used.
    const auto link = [&](std::size_t n) { return "http://" + req.get_header_value("Host") + req.path + "?page=" + std::to_string(n) + "&page_size=" + std::to_string(size); };
    return {200, json{{"count", count},
                      {"next", first + size < count ? json(link(number + 1)) : json(nullptr)},
                      {"previous", number > 1 ? json(link(number - 1)) : json(nullptr)},
                      {"results", results}}
                     .dump()};
  }

  // A hostile server: every page holds `entries` entries named by
  // `name_bytes` letters and points to a next page, without end.
  static Reply endless_page(const httplib::Request& req, const json& endless) {
    const std::size_t entries = endless.value("entries", std::size_t{100});
    const std::string name(endless.value("name_bytes", std::size_t{8}), 'x');
    const std::size_t number = std::stoul(req.get_param_value("page").empty() ? "1" : req.get_param_value("page"));
    // Written as text instead of through a JSON tree, which would hold every entry of a huge page
    // as separate objects. The name is made of plain letters and needs no escaping.
    std::string body = R"({"count":null,"next":"http://)" + req.get_header_value("Host") + req.path + "?page=" +
                       std::to_string(number + 1) + R"(","results":[)";
    // The fixed text around a name takes 18 characters, which leaves 22 for the id's digits.
    body.reserve(body.size() + entries * (name.size() + 40));
    for (std::size_t i = 0; i < entries; ++i) {
      // Ids continue across pages: with 100 entries, page 2 starts at 101.
      body += (i == 0 ? "" : ",") + std::string(R"({"id":)") + std::to_string((number - 1) * entries + i + 1) +
              R"(,"name":")" + name + "\"}";
    }
    body += "]}";
    return {200, std::move(body)};
  }

  json config_;
  std::ofstream log_;
  std::mutex mutex_;
  // Requests seen so far for each overridden route; other routes get no entry.
  std::map<std::string, std::size_t> turns_;
  std::size_t uploads_ = 0;
  std::size_t task_polls_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  // Writing to a connection the client has closed would otherwise end the process.
  signal(SIGPIPE, SIG_IGN);
  std::string config_path, log_path = "/dev/null";
  // Options come in pairs. An unknown pair is passed over, and so is a last option without a
  // value.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--config") config_path = argv[i + 1];
    else if (option == "--log") log_path = argv[i + 1];
  }
  json config = json::object();
  if (!config_path.empty()) {
    std::ifstream in(config_path);
    // With exceptions off, bad input yields a discarded value. A file that cannot be opened reads
    // as empty and ends up there as well.
    config = json::parse(in, nullptr, false);
    if (config.is_discarded()) {
      std::fprintf(stderr, "paperless-double: %s is not JSON\n", config_path.c_str());
      return 2;
    }
  }
  Double server_double(std::move(config), log_path);
  httplib::Server server;
  const auto plain = [&](const httplib::Request& req, httplib::Response& res) { server_double.handle(req, res, nullptr); };
  const auto with_body = [&](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    json parts = json::array();
    std::string body;
    if (req.is_multipart_form_data()) {
      // The first callback opens a part, the second may run several times for it, so data is
      // always appended to the newest part.
      reader(
          [&](const httplib::MultipartFormData& part) {
            parts.push_back({{"name", part.name}, {"filename", part.filename}, {"content_type", part.content_type},
                             {"value", ""}});
            return true;
          },
          [&](const char* data, std::size_t length) {
            parts.back()["value"] = parts.back()["value"].get<std::string>() + std::string(data, length);
            return true;
          });
      // Uploaded files are logged by byte count instead of content; plain form fields keep their
      // value.
      for (json& part : parts) {
        if (!part["filename"].get<std::string>().empty()) {
          part["size"] = part["value"].get<std::string>().size();
          part.erase("value");
        }
      }
    } else {
      reader([&](const char* data, std::size_t length) {
        body.append(data, length);
        return true;
      });
    }
    server_double.handle(req, res, parts);
  };
  server.Get(".*", plain);
  server.Post(".*", with_body);
  // The system picks a free port, so it has to be bound before the address can be printed.
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) {
    std::fprintf(stderr, "paperless-double: cannot listen\n");
    return 1;
  }
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Threads inherit this mask, so it is set before any is started; the signals then wait for
  // sigwait instead of killing the process.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  std::thread stopper([&] {
    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
    server.stop();
  });
  std::printf("http://127.0.0.1:%d\n", port);
  // Piped output is buffered, and the next call blocks; without the flush a waiting parent would
  // not see the address.
  std::fflush(stdout);
  server.listen_after_bind();
  // Wakes the stopper if the server ended without a signal; otherwise join() would wait forever.
  pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  return 0;
}
