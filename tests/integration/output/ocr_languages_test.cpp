// The language download against a real HTTPS server on loopback with a
// certificate made for the test, serving Debian's copy of the French model.
#define CPPHTTPLIB_OPENSSL_SUPPORT
#include <httplib.h>

#include "output/ocr_languages.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

const fs::path debian_models = "/usr/share/tesseract-ocr/5/tessdata";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::string gunzip(const std::string& data) {
  z_stream stream{};
  inflateInit2(&stream, 15 + 16);
  std::string out;
  char buffer[65536];
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  inflateEnd(&stream);
  return out;
}

class LanguageServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/vb-lang-XXXXXX";
    certs = ::mkdtemp(pattern);
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                                "-addext subjectAltName=IP:127.0.0.1 -keyout '" + (certs / "key.pem").string() +
                                "' -out '" + (certs / "cert.pem").string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    server = new httplib::SSLServer((certs / "cert.pem").c_str(), (certs / "key.pem").c_str());
    const std::string french = read_file(debian_models / "fra.traineddata");
    server->Get("/ok/fra.traineddata", [french](const httplib::Request&, httplib::Response& res) {
      res.set_content(french, "application/octet-stream");
    });
    server->Get("/tampered/fra.traineddata", [french](const httplib::Request&, httplib::Response& res) {
      std::string body = french;
      body[body.size() / 2] ^= 1;
      res.set_content(body, "application/octet-stream");
    });
    server->Get("/auth/fra.traineddata", [](const httplib::Request&, httplib::Response& res) { res.status = 403; });
    server->Get("/unauthorised/fra.traineddata", [](const httplib::Request&, httplib::Response& res) { res.status = 401; });
    server->Get("/error/fra.traineddata", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content(std::string(300, 'e'), "text/plain");
    });
    server->Get("/stall/fra.traineddata", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::seconds(3));
      res.set_content("late", "text/plain");
    });
    port = server->bind_to_any_port("127.0.0.1");
    thread = std::thread([] { server->listen_after_bind(); });
    while (!server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  static void TearDownTestSuite() {
    server->stop();
    thread.join();
    delete server;
    fs::remove_all(certs);
  }
  void SetUp() override {
    char pattern[] = "/tmp/vb-tessdata-XXXXXX";
    folder = fs::path(::mkdtemp(pattern)) / "tessdata";
  }
  void TearDown() override { fs::remove_all(folder.parent_path()); }

  static std::string base(const char* route) { return "https://127.0.0.1:" + std::to_string(port) + "/" + route; }
  static vb::http::ClientBuilder trusting() {
    auto builder = vb::http_client_builder();
    builder.ca_file((certs / "cert.pem").string()).timeout(std::chrono::seconds(1));
    return builder;
  }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  static inline fs::path certs;
  static inline httplib::SSLServer* server = nullptr;
  static inline std::thread thread;
  static inline int port = 0;
  fs::path folder;
};

TEST_F(LanguageServer, InstallsVerifiedModelAndCompletesFolder) {
  const auto stored = vb::install_ocr_language_from("fra", folder, base("ok"), trusting());
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(*stored, folder / "fra.traineddata.gz");
  const auto builtin = [](std::string_view path) -> std::optional<std::string> {
    return std::string("gz of ") + std::string(path);
  };
  ASSERT_TRUE(vb::complete_builtin_models(folder, builtin));
  EXPECT_EQ(files(), (std::vector<std::string>{"deu.traineddata.gz", "eng.traineddata.gz", "fra.traineddata.gz"}));
  EXPECT_EQ(read_file(folder / "deu.traineddata.gz"), "gz of vendor/tessdata/deu.traineddata.gz");
  EXPECT_EQ(gunzip(read_file(*stored)), read_file(debian_models / "fra.traineddata"));

  const auto list = vb::to_json(vb::list_ocr_languages(folder));
  EXPECT_EQ(list["installed"].size(), 3u);
  EXPECT_EQ(list["installed"][0]["code"], "deu");
  EXPECT_EQ(list["installed"][2]["path"], (folder / "fra.traineddata.gz").string());
  EXPECT_EQ(list.begin().key(), "dir");
}

TEST_F(LanguageServer, FailuresLeaveTheFolderAlone) {
  const std::pair<const char*, std::string> cases[] = {
      {"tampered", "err.lang_checksum"},
      {"auth", "err.dest_auth"},
      {"unauthorised", "err.dest_auth"},
      {"error", "err.dest_http:500:" + std::string(200, 'e')},
      {"stall", "err.dest_unreachable:timeout"},
  };
  for (const auto& [route, error] : cases) {
    const auto stored = vb::install_ocr_language_from("fra", folder, base(route), trusting());
    ASSERT_FALSE(stored) << route;
    EXPECT_EQ(stored.error(), error) << route;
    EXPECT_TRUE(files().empty()) << route;
  }
}

TEST_F(LanguageServer, UntrustedCertificateAndUnknownCode) {
  auto untrusting = vb::http_client_builder();
  untrusting.timeout(std::chrono::seconds(5));
  const auto stored = vb::install_ocr_language_from("fra", folder, base("ok"), untrusting);
  ASSERT_FALSE(stored);
  EXPECT_TRUE(stored.error().starts_with("err.dest_cert:")) << stored.error();
  // No request is sent for a code outside the table: the base is unreachable.
  for (const char* code : {"FRA", "chi", ""}) {
    EXPECT_EQ(vb::install_ocr_language_from(code, folder, "https://127.0.0.1:1", trusting()).error(),
              "err.lang_unknown:" + std::string(code));
  }
}

TEST(OcrLanguages, ListingAndHex) {
  char pattern[] = "/tmp/vb-list-XXXXXX";
  const fs::path root = ::mkdtemp(pattern);
  const auto empty = vb::list_ocr_languages(root / "tessdata");
  EXPECT_TRUE(empty.installed.empty());
  EXPECT_EQ(empty.available.size(), 12u);
  EXPECT_FALSE(fs::exists(root / "tessdata"));
  for (const char* name : {"abc.traineddata.gz", "ABC.TRAINEDDATA.GZ", ".traineddata.gz", "ab.traineddata.gz", "x.txt"}) {
    std::ofstream(root / name) << "x";
  }
  const auto list = vb::list_ocr_languages(root);
  ASSERT_EQ(list.installed.size(), 3u);
  EXPECT_EQ(list.installed[0].code, "");
  EXPECT_EQ(list.installed[1].code, "ab");
  EXPECT_EQ(list.installed[2].code, "abc");
  EXPECT_EQ(vb::hex_lower(std::string("\x00\x0f\xa0\xff", 4)), "000fa0ff");
  EXPECT_EQ(vb::hex_lower(""), "");
  fs::remove_all(root);
}

}  // namespace
