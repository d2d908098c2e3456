// escl-sim checked against an independent eSCL client: sane-airscan, driven
// by scanimage with a private SANE configuration naming the simulator.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "integration/escl/escl_sim_process.hpp"

namespace {

namespace fs = std::filesystem;

bool have_scanimage() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin"}) {
    if (fs::exists(fs::path(dir) / "scanimage") && fs::exists("/usr/lib/x86_64-linux-gnu/sane/libsane-airscan.so.1")) return true;
  }
  return false;
}

// Runs scanimage with SANE_CONFIG_DIR set to a folder naming only the simulator.
int scanimage(const EsclSim& sim, std::vector<std::string> arguments) {
  const fs::path config = sim.folder() / "sane";
  fs::create_directories(config);
  std::ofstream(config / "dll.conf") << "airscan\n";
  std::ofstream(config / "airscan.conf") << "[devices]\n\"escl-sim\" = " << sim.base() << "/, eSCL\n"
                                         << "[options]\ndiscovery = disable\n";
  arguments.insert(arguments.begin(), {"scanimage", "-d", "airscan:e0:escl-sim"});
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string sane_dir = "SANE_CONFIG_DIR=" + config.string();
  std::string path = "PATH=/usr/bin:/bin";
  std::string home = "HOME=" + sim.folder().string();
  char* envp[] = {sane_dir.data(), path.data(), home.data(), nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, "scanimage", nullptr, nullptr, argv.data(), envp) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The PNG's colour type: 2 for RGB, 0 for grey.
int png_colour_type(const std::string& png) { return png.size() > 25 ? static_cast<unsigned char>(png[25]) : -1; }

std::vector<std::string> posted_settings(const EsclSim& sim) {
  std::vector<std::string> bodies;
  for (const auto& request : sim.requests()) {
    if (request["method"] == "POST") bodies.push_back(request["body"]);
  }
  return bodies;
}

TEST(AirscanClient, ScansFromThePlatenInColourAndGrey) {
  if (!have_scanimage()) GTEST_SKIP() << "sane-airscan and scanimage are not installed";
  struct Case {
    const char* mode;
    const char* escl_mode;
    int colour_type;
  } cases[] = {{"Color", "RGB24", 2}, {"Gray", "Grayscale8", 0}};
  for (const Case& c : cases) {
    EsclSim sim({"--model", "vellobar escl-sim"});
    ASSERT_FALSE(sim.base().empty());
    const fs::path out = sim.folder() / "page.png";
    ASSERT_EQ(scanimage(sim, {"--source", "Flatbed", "--mode", c.mode, "--resolution", "75", "--format=png", "-o", out.string()}), 0)
        << c.mode;
    const std::string png = read_file(out);
    ASSERT_TRUE(png.starts_with("\x89PNG")) << c.mode;
    EXPECT_EQ(png_colour_type(png), c.colour_type) << c.mode;
    const auto posted = posted_settings(sim);
    ASSERT_EQ(posted.size(), 1u) << c.mode;
    EXPECT_NE(posted[0].find(">Platen<"), std::string::npos) << posted[0];
    EXPECT_NE(posted[0].find(std::string(">") + c.escl_mode + "<"), std::string::npos) << posted[0];
  }
}

TEST(AirscanClient, ScansEveryPageOfTheFeeder) {
  if (!have_scanimage()) GTEST_SKIP() << "sane-airscan and scanimage are not installed";
  EsclSim sim({"--feeder-pages", "2", "--no-duplex"});
  ASSERT_FALSE(sim.base().empty());
  const std::string pattern = (sim.folder() / "feeder-%d.png").string();
  ASSERT_EQ(scanimage(sim, {"--source", "ADF", "--mode", "Gray", "--resolution", "75", "--format=png", "--batch=" + pattern}), 0);
  EXPECT_TRUE(read_file(sim.folder() / "feeder-1.png").starts_with("\x89PNG"));
  EXPECT_TRUE(read_file(sim.folder() / "feeder-2.png").starts_with("\x89PNG"));
  EXPECT_FALSE(fs::exists(sim.folder() / "feeder-3.png"));
  const auto posted = posted_settings(sim);
  ASSERT_FALSE(posted.empty());
  EXPECT_NE(posted[0].find(">Feeder<"), std::string::npos) << posted[0];
}

}  // namespace
