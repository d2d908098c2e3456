// escl-sim: a simulated eSCL scanner on loopback, for tests and for trying the
// application without a scanner. See README.md beside this file.
#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "request_log.hpp"
#include "scanner.hpp"
#include "sim_config.hpp"
#include "tls_certificate.hpp"

namespace {

using namespace escl_sim;

void answer(const SimReply& reply, httplib::Response& res) {
  res.status = reply.status;
  if (reply.location) res.set_header("Location", *reply.location);
  if (!reply.drop) {
    res.set_content(reply.body, reply.content_type.c_str());
    return;
  }
  // Announce the whole body, send half of it and give up: the client sees the
  // connection end in the middle of the body.
  auto body = std::make_shared<std::string>(reply.body.empty() ? std::string(64, 'x') : reply.body);
  res.set_content_provider(body->size(), reply.content_type.empty() ? "application/octet-stream" : reply.content_type,
                           [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                             if (offset == 0) sink.write(body->data(), body->size() / 2);
                             return false;
                           });
}

int run(const Config& config) {
  std::unique_ptr<httplib::Server> server;
  if (config.https) {
    auto certificate = make_tls_certificate();
    if (!certificate) {
      std::fprintf(stderr, "escl-sim: %s\n", certificate.error().c_str());
      return 1;
    }
    server = std::make_unique<httplib::SSLServer>(certificate->certificate, certificate->key);
  } else {
    server = std::make_unique<httplib::Server>();
  }
  if (!server->is_valid()) {
    std::fprintf(stderr, "escl-sim: the server could not be set up\n");
    return 1;
  }
  RequestLog log(config.log_path);
  if (!log.ok()) {
    std::fprintf(stderr, "escl-sim: cannot open the request log %s\n", config.log_path->c_str());
    return 1;
  }
  Scanner scanner(config);
  const std::string scheme = config.https ? "https" : "http";
  const auto handler = [&](const httplib::Request& req, httplib::Response& res) {
    std::vector<std::pair<std::string, std::string>> headers;
    for (const auto& [name, value] : req.headers) {
      // The server adds the socket's addresses as pseudo headers; they were not sent.
      if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" && name != "LOCAL_PORT") {
        headers.emplace_back(name, value);
      }
    }
    log.write(req.method, req.target, headers, req.body);
    const SimReply reply = scanner.handle(SimRequest{req.method, req.path, req.body, scheme, req.get_header_value("Host")});
    if (reply.delay_ms) std::this_thread::sleep_for(std::chrono::milliseconds(reply.delay_ms));
    answer(reply, res);
  };
  server->Get(".*", handler);
  server->Post(".*", handler);
  server->Delete(".*", handler);
  server->Put(".*", handler);

  int port = config.port;
  if (port == 0) {
    port = server->bind_to_any_port(config.host);
    if (port <= 0) {
      std::fprintf(stderr, "escl-sim: cannot listen on %s\n", config.host.c_str());
      return 1;
    }
  } else if (!server->bind_to_port(config.host, port)) {
    std::fprintf(stderr, "escl-sim: cannot listen on %s port %d\n", config.host.c_str(), port);
    return 1;
  }

  // SIGINT and SIGTERM stop the server cleanly; they are taken by one thread.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  std::atomic<bool> listening_over{false};
  std::thread stopper([&] {
    int signal = 0;
    sigwait(&stop_signals, &signal);
    // A test may stop the simulator the moment it has read the address, before
    // the server runs; stop() does nothing to a server that is not running, so
    // the signal would be lost and the simulator serve on.
    while (!listening_over && !server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    server->stop();
  });

  std::printf("%s://%s:%d/eSCL\n", scheme.c_str(), config.host.c_str(), port);
  std::fflush(stdout);
  server->listen_after_bind();
  listening_over = true;
  // Wakes the stopper when the server ended for another reason.
  pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A client that goes away mid-reply must not end the simulator.
  signal(SIGPIPE, SIG_IGN);
  const auto config = parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
  if (!config) {
    const bool help = argc > 1 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h");
    std::fprintf(help ? stdout : stderr, "%s%s", help ? "" : "escl-sim: ", config.error().c_str());
    return help ? 0 : 2;
  }
  try {
    return run(*config);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "escl-sim: %s\n", error.what());
    return 1;
  }
}
