// The `scan` and `cancel_scan` commands through the headless command runner
// against the simulated scanner, checked from the scanner's request log.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/base64.hpp"
#include "imaging/codec.hpp"
#include "integration/escl/escl_sim_process.hpp"
#include "integration/scan/command_runner.hpp"
#include "support/scan_settings_document.hpp"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Runs scans against a simulated scanner and compares what the runner answered, which events and
// page files it produced, and which requests the simulator logged. Most cases go through `scan`,
// which gives each run a fresh runner and copies its results out before the runner and its folder
// disappear. The cancel test drives the runner itself, since it needs a second command while the
// first is pending. `requests_to` filters the log by method and by the end of the target, so an
// empty ending matches any target.
std::vector<json> requests_to(const EsclSim& sim, std::string_view method, std::string_view target_end) {
  std::vector<json> found;
  for (const json& request : sim.requests()) {
    const std::string target = request["target"];
    if (request["method"] == method && target.ends_with(target_end)) found.push_back(request);
  }
  return found;
}

// Seconds since midnight of a log time stamp "YYYY-MM-DDTHH:MM:SS.mmmZ".
double seconds_of(const json& request) {
  // The fields sit at fixed columns: hours at 11, minutes at 14 and six characters of seconds at
  // 17. A time of 09:26:53.250 gives 32400 + 1560 + 53.25 = 34013.25.
  const std::string time = request["time"];
  return std::stod(time.substr(11, 2)) * 3600 + std::stod(time.substr(14, 2)) * 60 + std::stod(time.substr(17, 6));
}

struct ScanRun {
  json answer;
  std::vector<json> events;
  std::vector<std::string> names;
  std::vector<std::string> files;  // the page folder after the scan, sorted
  std::vector<std::string> raw_lines;  // as printed, to see key order
};

// The scan is the first line sent to a new runner, so its answer has id 0, which `rejected` and
// `answered` build in. If no answer comes, the text "no answer" takes its place and the comparison
// in the test fails with a readable value.
ScanRun scan(const EsclSim& sim, const json& profile) {
  CommandRunner runner;
  const std::size_t id = runner.send("scan", {{"device", sim.base()}, {"profile", profile}});
  ScanRun run;
  run.answer = runner.answer(id).value_or(json("no answer"));
  // The listing has to happen while `runner` is alive, because its destructor deletes the page
  // folder.
  for (const auto& entry : std::filesystem::directory_iterator(runner.page_folder())) {
    run.files.push_back(entry.path().filename().string());
  }
  std::sort(run.files.begin(), run.files.end());
  run.events = runner.events;
  run.names = runner.event_names();
  run.raw_lines = runner.raw_lines;
  return run;
}

json rejected(std::string_view error) { return json{{"id", 0}, {"ok", false}, {"error", error}}; }
json answered(std::uint64_t kept) { return json{{"id", 0}, {"ok", true}, {"value", kept}}; }

// Writes a printed or blank A4 page at 100 dpi as a JPEG file.
void write_page(const std::filesystem::path& file, bool printed) {
  // A4 is 8.27 by 11.69 inches, hence 827 by 1169 pixels at 100 dpi, filled with white.
  vb::Image page = *vb::make_image(827, 1169, vb::PixelFormat::rgb8, 255);
  if (printed) {
    for (std::uint32_t y = 150; y < 700; ++y) {
      for (std::uint32_t x = 100; x < 700; ++x) {
        // Darkens one in three cells of 6 by 10 pixels, shifted from row to row. At y = 150, x =
        // 102 gives 17 + 15 = 32 and stays white, while x = 108 gives 18 + 15 = 33 and turns dark.
        if ((x / 6 + y / 10) % 3 == 0) std::fill_n(page.row(y) + x * 3, 3, 20);
      }
    }
  }
  std::ofstream(file, std::ios::binary) << *vb::encode_jpeg(page, 90, false, 100);
}

// Neither black and white nor 300 dpi is among the modes and resolutions the simulator is started
// with, so the request cannot simply be passed on. The posted body is compared as a whole string,
// which makes element order and whitespace part of the expectation.
TEST(ScanCommand, PostsTheExactScanSettings) {
  EsclSim sim({"--sources", "platen,feeder", "--duplex", "--color-modes", "RGB24,Grayscale8", "--resolutions",
               "200,400", "--feeder-max", "2550x4200", "--image-position", "Center", "--feeder-pages", "1"});
  ASSERT_FALSE(sim.base().empty());
  const ScanRun run = scan(sim, {{"source", "Feeder"},
                                 {"sides", "long"},
                                 {"color", "BlackAndWhite1"},
                                 {"dropout", "none"},
                                 {"resolution", 300},
                                 {"page_size", "A5"},
                                 {"intent", "photo"}});
  // One sheet in the feeder scanned on both sides makes two pages.
  EXPECT_EQ(run.answer, answered(2));
  const auto posts = requests_to(sim, "POST", "/eSCL/ScanJobs");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0]["body"], vb::testing::a5_grey_duplex_settings);
  EXPECT_EQ(posts[0]["headers"].value("Content-Type", ""), "text/xml");
  for (const json& request : sim.requests()) {
    if (request["method"] != "POST") {
      EXPECT_FALSE(request["headers"].contains("Content-Type")) << request.dump();
    }
  }
}

TEST(ScanCommand, RetriesABusyScannerAndReportsAJam) {
  const std::filesystem::path script = std::filesystem::temp_directory_path() / ("vb-scan-faults-" +
                                       std::to_string(::getpid()) + ".json");
  // The first NextDocument request passes and the second gets a single 503. With the jam after two
  // pages this makes the four requests counted below: page 1, the 503, page 2 and the jam.
  std::ofstream(script) << R"({"faults":[{"endpoint":"NextDocument","skip":1,"times":1,"status":503}]})";
  EsclSim sim({"--post-503", "3", "--location", "trailing-slash", "--first-job", "42", "--script", script.string(),
               "--jam-after", "2", "--feeder-pages", "5", "--no-duplex"});
  // Deleting the script here relies on the simulator having read it before its constructor
  // returned.
  std::filesystem::remove(script);
  ASSERT_FALSE(sim.base().empty());
  const ScanRun run = scan(sim, {{"source", "Feeder"}, {"resolution", 75}});
  EXPECT_EQ(run.answer, rejected("err.jam"));
  EXPECT_EQ(run.names, (std::vector<std::string>{"scan-page", "scan-page"}));

  const auto posts = requests_to(sim, "POST", "/eSCL/ScanJobs");
  // Three attempts answered with 503 and the one that is accepted.
  ASSERT_EQ(posts.size(), 4u);
  for (std::size_t i = 1; i < posts.size(); ++i) {
    // The bounds expect a pause of about a second between attempts, with room above for a slow
    // machine.
    const double gap = seconds_of(posts[i]) - seconds_of(posts[i - 1]);
    EXPECT_GT(gap, 0.9) << i;
    EXPECT_LT(gap, 3.0) << i;
  }
  // The accepted job answers Location "/eSCL/ScanJobs/42/", trimmed into the job URL.
  EXPECT_EQ(requests_to(sim, "GET", "/eSCL/ScanJobs/42/NextDocument").size(), 4u);
  const auto deletes = requests_to(sim, "DELETE", "");
  ASSERT_EQ(deletes.size(), 1u);
  EXPECT_EQ(deletes[0]["target"], "/eSCL/ScanJobs/42");
}

TEST(ScanCommand, JobCreationOutcomes) {
  struct Case {
    const char* name;
    std::vector<std::string> sim_arguments;
    const char* source;
    json answer;
    // A DELETE needs a job URL, so one is expected only where the scanner created a job and gave a
    // usable Location.
    std::size_t deletes;
  };
  const std::string fault_dir = std::filesystem::temp_directory_path() / ("vb-scan-" + std::to_string(::getpid()));
  std::filesystem::create_directories(fault_dir);
  std::ofstream(fault_dir + "/post-400.json") << R"([{"endpoint":"ScanJobs","status":400}])";
  std::ofstream(fault_dir + "/next-404.json") << R"([{"endpoint":"NextDocument","status":404}])";
  const Case cases[] = {
      {"empty feeder", {"--feeder-pages", "0"}, "Feeder", rejected("err.no_pages"), 0},
      {"busy feeder", {"--busy"}, "Feeder", rejected("err.busy"), 0},
      {"platen refused", {"--script", fault_dir + "/post-400.json"}, "Platen", rejected("HTTP 400"), 0},
      {"no location", {"--location", "none"}, "Feeder", rejected("err.no_job"), 0},
      {"location not ascii", {"--location", "invalid"}, "Feeder", rejected("err.no_job"), 0},
      {"no first document", {"--script", fault_dir + "/next-404.json"}, "Feeder", rejected("err.no_pages"), 1},
  };
  for (const Case& c : cases) {
    EsclSim sim(c.sim_arguments);
    ASSERT_FALSE(sim.base().empty()) << c.name;
    const ScanRun run = scan(sim, {{"source", c.source}, {"resolution", 75}});
    EXPECT_EQ(run.answer, c.answer) << c.name;
    EXPECT_EQ(requests_to(sim, "DELETE", "").size(), c.deletes) << c.name;
    // These outcomes are decided before a first page arrives, so no page event may have been sent.
    EXPECT_TRUE(run.events.empty()) << c.name;
  }
  std::filesystem::remove_all(fault_dir);
}

TEST(ScanCommand, CancelDuringTheFirstPage) {
  EsclSim sim({"--slow-page", "2000", "--feeder-pages", "3", "--no-duplex"});
  ASSERT_FALSE(sim.base().empty());
  CommandRunner runner;
  const std::size_t scan_id = runner.send("scan", {{"device", sim.base()}, {"profile", {{"resolution", 75}}}});
  // Long enough for the job to be under way, yet well inside the 2000 ms delay set for a page, so
  // the cancel arrives during the first transfer.
  std::this_thread::sleep_for(700ms);
  const std::size_t cancel_id = runner.send("cancel_scan", json::object());
  // The cancel answer has to be awaited first: `answer` discards answers with another id, so
  // waiting for the scan first would lose this one if it came earlier.
  EXPECT_EQ(runner.answer(cancel_id), (json{{"id", 1}, {"ok", true}, {"value", nullptr}}));
  EXPECT_EQ(runner.answer(scan_id), rejected("err.cancelled"));
  EXPECT_EQ(runner.event_names(), std::vector<std::string>{"scan-page"});
  // Cancelling does not throw away the page in transfer: it is finished, stored and announced, and
  // no second NextDocument request follows.
  EXPECT_TRUE(std::filesystem::exists(runner.page_folder() / "1.jpg"));
  EXPECT_EQ(requests_to(sim, "GET", "/NextDocument").size(), 1u);
  EXPECT_EQ(requests_to(sim, "DELETE", "").size(), 1u);
}

TEST(ScanCommand, StoresBilevelPagesAsPngAndOthersAsJpeg) {
  EsclSim sim({"--feeder-pages", "2", "--no-duplex"});
  ASSERT_FALSE(sim.base().empty());
  const ScanRun bilevel = scan(sim, {{"color", "BlackAndWhite1"}, {"resolution", 100}});
  EXPECT_EQ(bilevel.answer, answered(2));
  EXPECT_EQ(bilevel.files, (std::vector<std::string>{"1.png", "2.png"}));
  const ScanRun colour = scan(sim, {{"color", "RGB24"}, {"intent", "Photo"}, {"page_size", "Letter"}, {"resolution", 100}});
  EXPECT_EQ(colour.answer, answered(2));
  EXPECT_EQ(colour.files, (std::vector<std::string>{"1.jpg", "2.jpg"}));

  ASSERT_EQ(colour.events.size(), 2u);
  const json& payload = colour.events[0]["payload"];
  // The parsed payload has its keys sorted, so this only checks which keys exist; their order is
  // checked on the printed line below.
  EXPECT_EQ(std::set<std::string>({"id", "thumb", "w", "h", "dpi"}),
            [&] {
              std::set<std::string> keys;
              for (const auto& [key, value] : payload.items()) keys.insert(key);
              return keys;
            }());
  // The payload reaches the front end with its keys in their fixed order.
  const auto page_line = std::find_if(colour.raw_lines.begin(), colour.raw_lines.end(),
                                      [](const std::string& line) { return line.find("\"scan-page\"") != std::string::npos; });
  ASSERT_NE(page_line, colour.raw_lines.end());
  std::size_t at = 0;
  for (const char* key : {"\"id\":", "\"thumb\":", "\"w\":", "\"h\":", "\"dpi\":"}) {
    // Each search starts at the previous key's position, so a key printed too early is not found
    // and the assertion fails.
    const std::size_t found = page_line->find(key, at);
    ASSERT_NE(found, std::string::npos) << key << " in order in " << page_line->substr(0, 80);
    at = found;
  }
  EXPECT_EQ(payload["id"], 1);
  EXPECT_EQ(payload["dpi"], 100);
  // Letter at 100 dpi: 850 by 1100 pixels.
  EXPECT_EQ(payload["w"], 850);
  EXPECT_EQ(payload["h"], 1100);
  const std::string thumb = payload["thumb"];
  ASSERT_TRUE(thumb.starts_with("data:image/jpeg;base64,"));
  // The prefix "data:image/jpeg;base64," is 23 characters long, and the Base64 data starts right
  // after it.
  const auto preview = vb::decode_image(*vb::base64_decode(thumb.substr(23)));
  ASSERT_TRUE(preview);
  // The longer side is scaled to 600, so the 850 by 1100 page becomes a preview roughly 464 pixels
  // wide.
  EXPECT_EQ(std::max(preview->width, preview->height), 600u);
}

TEST(ScanCommand, DroppedBlankPagesKeepIdsConsecutive) {
  const std::filesystem::path pages = std::filesystem::temp_directory_path() / ("vb-scan-pages-" +
                                      std::to_string(::getpid()));
  std::filesystem::create_directories(pages);
  write_page(pages / "1.jpg", true);
  write_page(pages / "2.jpg", false);
  write_page(pages / "3.jpg", true);
  EsclSim sim({"--pages-dir", pages.string(), "--no-duplex"});
  ASSERT_FALSE(sim.base().empty());
  const ScanRun run = scan(sim, {{"remove_blank", true}, {"resolution", 100}});
  // The pages are deleted only after the scan, since the simulator is given this folder as its
  // source.
  std::filesystem::remove_all(pages);
  EXPECT_EQ(run.answer, answered(2));
  ASSERT_EQ(run.events.size(), 2u);
  EXPECT_EQ(run.events[0]["payload"]["id"], 1);
  // The blank second page uses up no id, so the scanner's third page is reported as 2 and stored
  // as 2.jpg.
  EXPECT_EQ(run.events[1]["payload"]["id"], 2);
  EXPECT_EQ(run.files, (std::vector<std::string>{"1.jpg", "2.jpg"}));
}

TEST(ScanCommand, APageCutShortEndsTheScanAndKeepsTheEarlierPage) {
  const std::filesystem::path pages = std::filesystem::temp_directory_path() / ("vb-scan-cut-" +
                                      std::to_string(::getpid()));
  std::filesystem::create_directories(pages);
  write_page(pages / "1.jpg", true);
  write_page(pages / "2.jpg", true);
  write_page(pages / "3.jpg", true);
  {
    // The scanner's connection broke off, yet its reply still ends with the end marker.
    std::ifstream in(pages / "2.jpg", std::ios::binary);
    // The whole file is read into memory before the next line truncates the same path; the other
    // order would leave nothing to cut.
    std::string whole{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // FF D9 is the JPEG end-of-image marker. With it in place a look at the last bytes finds
    // nothing missing, and the damage only shows when the image data is decoded.
    std::ofstream(pages / "2.jpg", std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() / 3) << "\xFF\xD9";
  }
  EsclSim sim({"--pages-dir", pages.string(), "--no-duplex"});
  ASSERT_FALSE(sim.base().empty());
  const ScanRun run = scan(sim, {{"resolution", 100}});
  std::filesystem::remove_all(pages);
  EXPECT_EQ(run.answer, rejected("Corrupt JPEG data: premature end of data segment"));
  EXPECT_EQ(run.names, std::vector<std::string>{"scan-page"});
  // The damaged page must leave no 2.jpg behind, and the third page is never stored because the
  // scan ends here.
  EXPECT_EQ(run.files, std::vector<std::string>{"1.jpg"});
  // The job is still deleted on the scanner although the scan failed.
  EXPECT_EQ(requests_to(sim, "DELETE", "").size(), 1u);
}

// With duplex the four images form two sheets, 1 with 2 and 3 with 4. The front of the second
// sheet is blank and acts as the separator, while its printed back belongs to the next document.
TEST(ScanCommand, ABlankFrontSeparatesAndThePrintedBackIsKept) {
  const std::filesystem::path pages = std::filesystem::temp_directory_path() / ("vb-scan-sheets-" +
                                      std::to_string(::getpid()));
  std::filesystem::create_directories(pages);
  write_page(pages / "1.jpg", true);
  write_page(pages / "2.jpg", true);
  write_page(pages / "3.jpg", false);
  write_page(pages / "4.jpg", true);
  EsclSim sim({"--pages-dir", pages.string(), "--duplex"});
  ASSERT_FALSE(sim.base().empty());
  const ScanRun run =
      scan(sim, {{"sides", "long"}, {"split", "blank"}, {"split_side", "front"}, {"resolution", 100}});
  std::filesystem::remove_all(pages);
  // The separator is not counted as a page: four images give three kept pages, and the back of the
  // second sheet gets id 3.
  EXPECT_EQ(run.answer, answered(3));
  EXPECT_EQ(run.names, (std::vector<std::string>{"scan-page", "scan-page", "scan-separator", "scan-page"}));
  ASSERT_EQ(run.events.size(), 4u);
  // A separator event carries a null payload, so consumers have to tell it apart by the event
  // name.
  EXPECT_EQ(run.events[2]["payload"], nullptr);
  EXPECT_EQ(run.events[3]["payload"]["id"], 3);
}

}  // namespace
