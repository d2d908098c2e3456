#pragma once
// What the simulated scanner offers and which faults it plays, from its
// command line and an optional fault script.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace escl_sim {

struct Area {
  std::uint32_t width = 0;  // 1/300 inch
  std::uint32_t height = 0;
};

// One scripted fault: applies to requests of one endpoint, after `skip`
// matching requests, `times` times (0: to every later one).
struct Fault {
  std::string endpoint;  // ScannerCapabilities, ScannerStatus, ScanJobs, NextDocument, DeleteJob
  std::uint32_t skip = 0;
  std::uint32_t times = 0;
  std::optional<int> status;     // answer with this status instead
  bool keep_body = false;        // with `status`: still send the normal body
  std::optional<std::string> body;
  std::uint32_t delay_ms = 0;    // wait before answering
  bool drop = false;             // close the connection in the middle of the body
};

struct Config {
  std::string host = "127.0.0.1";
  int port = 0;
  bool https = false;
  std::string model = "vellobar escl-sim";
  bool platen = true;
  bool feeder = true;
  bool duplex = true;
  std::vector<std::string> color_modes{"RGB24", "Grayscale8", "BlackAndWhite1"};
  std::vector<std::uint32_t> resolutions{75, 100, 150, 200, 300, 600};
  std::vector<std::string> formats{"image/jpeg", "image/png"};
  bool format_ext = false;
  Area platen_max{2550, 3508};
  Area feeder_max{2550, 4200};
  Area min{16, 16};
  std::optional<std::string> image_position;
  std::uint32_t feeder_pages = 3;  // sheets in the feeder per job
  std::uint32_t first_job = 1;     // number of the first job created
  std::optional<std::string> page_format;  // force "image/jpeg" or "image/png"
  std::optional<std::string> pages_dir;
  std::string font = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
  std::uint64_t max_page_pixels = 12'000'000;
  std::optional<std::string> log_path;
  std::string location = "path";  // path, absolute, trailing-slash, invalid, none
  std::optional<std::string> capabilities_file;
  std::optional<std::uint32_t> jam_after;  // pages delivered before the jam
  bool busy = false;                       // refuse every job with 409
  std::vector<Fault> faults;
};

// Reads the command line (argv without the program name). "--help" answers
// the usage text as an error, so the caller prints it.
vb::Result<Config> parse_command_line(const std::vector<std::string>& arguments);

std::string usage();

}  // namespace escl_sim
