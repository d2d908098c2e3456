#pragma once
// The simulated scanner's eSCL behaviour, apart from the HTTP server that
// carries it: one request in, one reply out.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "page_render.hpp"
#include "sim_config.hpp"

namespace escl_sim {

struct SimRequest {
  std::string method;
  std::string path;
  std::string body;
  std::string scheme;  // "http" or "https"
  std::string host;    // the Host header
};

struct SimReply {
  int status = 200;
  std::string content_type;
  std::string body;
  std::optional<std::string> location;
  std::uint32_t delay_ms = 0;
  bool drop = false;  // close the connection half-way through the body
  std::optional<PageSpec> page;  // a page still to be drawn into the body
};

class Scanner {
 public:
  explicit Scanner(Config config);
  SimReply handle(const SimRequest& request);

 private:
  struct Job {
    std::string source = "Platen";
    bool duplex = false;
    std::string color_mode = "RGB24";
    std::uint32_t resolution = 300;
    std::uint32_t width = 0;  // 1/300 inch
    std::uint32_t height = 0;
    std::string format = "image/jpeg";
    std::uint32_t total = 1;
    std::uint32_t delivered = 0;
    std::string state = "Processing";
  };

  SimReply capabilities() const;
  SimReply status();
  SimReply create_job(const SimRequest& request);
  SimReply next_document(std::uint32_t id);
  SimReply delete_job(std::uint32_t id);
  std::string endpoint_of(const SimRequest& request, std::optional<std::uint32_t>& job) const;

  Config config_;
  std::mutex lock_;
  std::map<std::uint32_t, Job> jobs_;
  std::uint32_t next_job_ = 1;
  std::uint64_t page_counter_ = 0;
  bool jammed_ = false;
  std::vector<std::uint32_t> fault_seen_;
  std::vector<std::string> page_files_;
};

}  // namespace escl_sim
