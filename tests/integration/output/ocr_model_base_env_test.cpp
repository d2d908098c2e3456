// The test hook end to end: install_ocr_language with VELLOBAR_OCR_MODEL_BASE
// at a plain-HTTP loopback server, and the built-in digest still deciding.
#include <httplib.h>

#include "output/ocr_languages.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Installs French OCR data twice from a loopback HTTP server, first from a route with an altered
// copy and then from one with the intact file, and expects a checksum error followed by a stored
// file. The served bytes come from the system's Tesseract data, so that file has to be installed
// for the test to run. The server listens on its own thread while the test thread switches the
// environment variable between the two calls.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(OcrModelBaseVariable, DownloadsFromTheLoopbackBaseAndStillVerifies) {
  const std::string french = read_file("/usr/share/tesseract-ocr/5/tessdata/fra.traineddata");
  ASSERT_FALSE(french.empty());
  httplib::Server server;
  int requests = 0;
  server.Get("/good/fra.traineddata", [&](const httplib::Request&, httplib::Response& res) {
    ++requests;
    res.set_content(french, "application/octet-stream");
  });
  server.Get("/bad/fra.traineddata", [&](const httplib::Request&, httplib::Response& res) {
    ++requests;
    // Without its first byte the file still arrives as a complete, successful response, so the
    // refusal has to come from the checksum.
    res.set_content(french.substr(1), "application/octet-stream");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  char pattern[] = "/tmp/vb-modelbase-XXXXXX";
  // `tessdata` itself is not created here, so the install has to make it.
  const fs::path folder = fs::path(::mkdtemp(pattern)) / "tessdata";
  const std::string base = "http://127.0.0.1:" + std::to_string(port);

  ::setenv(vb::ocr_model_base_variable, (base + "/bad/").c_str(), 1);
  const auto tampered = vb::install_ocr_language("fra", folder);
  ASSERT_FALSE(tampered);
  EXPECT_EQ(tampered.error(), "err.lang_checksum");
  EXPECT_FALSE(fs::exists(folder / "fra.traineddata.gz"));

  ::setenv(vb::ocr_model_base_variable, (base + "/good").c_str(), 1);
  const auto stored = vb::install_ocr_language("fra", folder);
  ::unsetenv(vb::ocr_model_base_variable);
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(*stored, folder / "fra.traineddata.gz");
  // One request per install: the bases "/bad/" and "/good" differ in their trailing slash, and
  // both must join to a registered route.
  EXPECT_EQ(requests, 2);

  server.stop();
  thread.join();
  fs::remove_all(folder.parent_path());
}

}  // namespace
