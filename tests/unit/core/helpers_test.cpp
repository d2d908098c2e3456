/*
 * Exercises the small core helpers: path and UTF-8 checks, saturating casts, error texts, file
 * reading and writing, and the HTTP client. File tests work in a temporary folder of their own and
 * often count its entries afterwards, because a leftover temporary file is what they look for.
 * Failures are compared by their exact text or kind. The HTTP tests need no server: they check how
 * a client is built and how it fails.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "core/atomic_file.hpp"
#include "core/http_client.hpp"
#include "core/io_error.hpp"
#include "core/json_path.hpp"
#include "core/read_text_file.hpp"
#include "core/saturate.hpp"
#include "core/text.hpp"
#include "support/temp_folder.hpp"

namespace fs = std::filesystem;

namespace {

using TempDir = vb::testing::TempFolder;

// The stream is a temporary, so the file is flushed and closed before this returns.
void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(JsonPathCheck, AcceptsJsonInAnyCaseOnly) {
  // "..json" passes because a name, ".", remains before the extension; ".json" below is refused
  // because it is a name without an extension.
  for (const char* ok : {"scan.json", "SCAN.JSON", "x.y.Json", "/a/b/data.JSON", "..json"}) {
    EXPECT_TRUE(vb::json_path_check(ok)) << ok;
  }
  using namespace std::string_view_literals;
  // The sv literals keep the embedded zero byte; as a plain C string the last entry would end at
  // "passwd" and test nothing new.
  for (const std::string_view bad : {"json"sv, ".json"sv, "scan."sv, "scan.jsonl"sv, "out.txt"sv, "a.json.bak"sv,
                                     "scan.json.txt"sv, "a.jsn"sv, "a.json5"sv, "/"sv, "a/.."sv, "dir/"sv, ""sv,
                                     // the system would read "/etc/passwd"
                                     "/etc/passwd\0.json"sv}) {
    const auto result = vb::json_path_check(bad);
    ASSERT_FALSE(result) << bad;
    EXPECT_EQ(result.error(), "err.import");
  }
}

TEST(ReadTextFile, KeepsByteOrderMarkAndReportsFailures) {
  TempDir dir;
  write_file(dir.path / "bom.json", "\xEF\xBB\xBF{\"a\":1}");
  write_file(dir.path / "bad.json", "\xFF\xFE{}");
  write_file(dir.path / "notes.txt", "hello");
  EXPECT_EQ(*vb::read_text_file((dir.path / "bom.json").string()), "\xEF\xBB\xBF{\"a\":1}");
  EXPECT_EQ(vb::read_text_file((dir.path / "bad.json").string()).error(), "stream did not contain valid UTF-8");
  EXPECT_EQ(vb::read_text_file((dir.path / "missing.json").string()).error(), "No such file or directory (os error 2)");
  // The file exists and is readable, so this error comes from the check of its name.
  EXPECT_EQ(vb::read_text_file((dir.path / "notes.txt").string()).error(), "err.import");
  fs::create_directory(dir.path / "folder.json");
  // The name passes the check, so here the failure comes from reading.
  EXPECT_EQ(vb::read_text_file((dir.path / "folder.json").string()).error(), "Is a directory (os error 21)");
}

TEST(Utf8, ValidationAndLossyConversion) {
  EXPECT_TRUE(vb::is_valid_utf8("a\xC3\xA4\xF0\x9F\x98\x80"));
  // In order: an overlong zero, a surrogate, a value above U+10FFFF, a sequence cut short, and a
  // byte UTF-8 never uses.
  for (const char* bad : {"\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\xFF"}) {
    EXPECT_FALSE(vb::is_valid_utf8(bad)) << bad;
  }
  // The literals are split because a hex escape would otherwise swallow the "b". The two bytes of
  // the unfinished sequence become one replacement character.
  EXPECT_EQ(vb::utf8_lossy("a\xFF" "b\xE2\x82"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  // The letters count 1 each and the emoji 2, as a surrogate pair: 1 + 1 + 2 = 4.
  EXPECT_EQ(vb::utf16_length("a\xC3\xA4\xF0\x9F\x98\x80"), 4u);
}

TEST(Saturate, ConvertsWithoutUndefinedBehaviour) {
  EXPECT_EQ(vb::saturate_cast<std::uint8_t>(std::nan("")), 0);
  EXPECT_EQ(vb::saturate_cast<std::uint8_t>(300.0), 255);
  EXPECT_EQ(vb::saturate_cast<std::uint8_t>(-3.0), 0);
  // The plain cast cuts toward zero, while round_saturate below takes halves away from zero.
  EXPECT_EQ(vb::saturate_cast<std::int32_t>(-2.7), -2);
  EXPECT_EQ(vb::saturate_cast<std::uint64_t>(1e30), UINT64_MAX);
  EXPECT_EQ(vb::saturate_cast<std::int64_t>(-1e30), INT64_MIN);
  EXPECT_EQ(vb::round_saturate<std::int32_t>(2.5), 3);
  EXPECT_EQ(vb::round_saturate<std::int32_t>(-2.5), -3);
  EXPECT_EQ(vb::round_saturate<std::uint32_t>(1e12), UINT32_MAX);
}

TEST(IoErrorText, SystemMessageWithCode) {
  EXPECT_EQ(vb::io_error_text(2), "No such file or directory (os error 2)");
  EXPECT_EQ(vb::io_error_text(std::error_code(21, std::system_category())), "Is a directory (os error 21)");
}

TEST(AtomicStore, ReplacesWholeFileAndLeavesNoTemporary) {
  TempDir dir;
  const fs::path target = dir.path / "config.json";
  ASSERT_TRUE(vb::store_atomically(target, "old"));
  // The second store must replace the content and also apply the new mode to a file that already
  // exists.
  ASSERT_TRUE(vb::store_atomically(target, "new", 0600));
  std::ifstream in(target);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "new");
  EXPECT_FALSE(fs::exists(dir.path / "config.tmp"));
  struct stat info{};
  ::stat(target.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  fs::create_directory(dir.path / "folder.json");
  EXPECT_EQ(vb::store_atomically(dir.path / "folder.json", "x").error(), "Is a directory (os error 21)");
}

TEST(AtomicFile, UncommittedFileLeavesNothingBehind) {
  TempDir dir;
  const fs::path target = dir.path / "a.pdf";
  {
    // Leaving this scope destroys the file without a commit, which must remove whatever was
    // written.
    auto file = vb::AtomicFile::create(target);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write("partial"));
  }
  EXPECT_TRUE(fs::is_empty(dir.path));
  auto file = vb::AtomicFile::create(target);
  ASSERT_TRUE(file->write("whole"));
  // Until the commit the target name does not exist, so a reader never finds half a file there.
  EXPECT_FALSE(fs::exists(target));
  ASSERT_TRUE(file->commit());
  EXPECT_TRUE(fs::exists(target));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

TEST(AtomicFile, WriteAtReplacesOnlyBytesAlreadyWritten) {
  TempDir dir;
  const fs::path target = dir.path / "a.pdf";
  auto file = vb::AtomicFile::create(target);
  // These are 11 bytes, so only offsets 0 to 10 can be replaced. Two bytes at 10 would cross the
  // end, and offset 99 is refused even with nothing to write.
  ASSERT_TRUE(file->write("head 0 tail"));
  ASSERT_TRUE(file->write_at(5, "1"));
  ASSERT_TRUE(file->write_at(0, "HEAD"));
  // Past the end would leave a hole or grow the file behind size()'s back.
  for (const auto& [offset, bytes] : {std::pair{10u, "xx"}, std::pair{12u, "x"}, std::pair{99u, ""}})
    EXPECT_EQ(file->write_at(offset, bytes).error(), vb::io_error_text(EINVAL)) << offset;
  // write_at does not move the place where write appends: "!" lands at offset 11 and the size
  // becomes 12.
  ASSERT_TRUE(file->write("!"));
  EXPECT_EQ(file->size(), 12u);
  ASSERT_TRUE(file->commit());
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "HEAD 1 tail!");
}

// A writer that dies before its commit (a crash, a kill) leaves no temporary
// beside the outputs; committing names the file by each rule.
TEST(AtomicFile, AWriterKilledBeforeCommitLeavesNothingBehind) {
  TempDir dir;
  const fs::path target = dir.path / "scan.pdf";
  // SIGKILL runs no destructor, so the cleanup cannot depend on one; a child process is needed to
  // show that.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto file = vb::AtomicFile::create(target);
    // A failed setup exits normally, which the WIFSIGNALED check below tells apart from the kill.
    if (!file || !file->write(std::string(1 << 20, 'x'))) ::_exit(1);
    ::raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer did not get as far as its kill";
  EXPECT_TRUE(fs::is_empty(dir.path));

  // The umask can be read only by setting it, so it is changed and put back at once.
  const mode_t umask = ::umask(022);
  ::umask(umask);
  const struct {
    const char* what;
    vb::NextName next_name;
    fs::path named;
  } cases[] = {
      {"replacing", {}, target},
      {"keeping the existing file", [&](const fs::path&) { return dir.path / "scan (1).pdf"; },
       dir.path / "scan (1).pdf"},
  };
  for (const auto& c : cases) {
    // Each case starts with the target name taken, which is where the two naming rules differ.
    std::ofstream(target) << "existing";
    auto file = vb::AtomicFile::create(target, 0640, c.next_name);
    ASSERT_TRUE(file) << c.what;
    ASSERT_TRUE(file->write("new")) << c.what;
    ASSERT_TRUE(file->commit()) << c.what;
    EXPECT_EQ(file->target_path(), c.named) << c.what;
    std::ifstream in(c.named);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new") << c.what;
    // The requested mode is still cut by the umask: 0640 stays 0640 under 022 but becomes 0600
    // under 077.
    EXPECT_EQ(fs::status(c.named).permissions() & fs::perms::all, fs::perms(0640 & ~umask)) << c.what;
    std::size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(dir.path)) {
      EXPECT_NE(entry.path().filename().string().front(), '.') << c.what << ": " << entry.path();
      ++entries;
    }
    // Keeping the existing file leaves two entries, replacing it leaves one; more would mean a
    // leftover temporary.
    EXPECT_EQ(entries, c.next_name ? 2u : 1u) << c.what;
    fs::remove(dir.path / "scan (1).pdf");
  }
}

TEST(HttpClientBuilder, ParallelFirstUseAndDefaults) {
  std::vector<std::thread> threads;
  std::atomic<int> built{0};
  // Eight threads build their first client together, so shared setup that cannot stand parallel
  // use may show up. They only count successes; the check follows after the joins.
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      auto builder = vb::http_client_builder();
      if (builder.options().timeout == std::chrono::seconds(30) && builder.build()) ++built;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(built.load(), 8);
}

TEST(HttpClient, RefusedConnectionAndForeignSchemes) {
  auto client = *vb::http_client_builder().timeout(std::chrono::seconds(5)).build();
  // Nothing is expected to listen on port 1, so the connection is refused locally and the connect
  // flag must be set.
  const auto refused = client.send({.url = "http://127.0.0.1:1/eSCL/ScannerCapabilities"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "error sending request for url (http://127.0.0.1:1/eSCL/ScannerCapabilities)");
  EXPECT_TRUE(refused.error().connect);
  // A file URL must fail as a builder error instead of reading the local file.
  const auto file = client.send({.url = "file:///etc/passwd"});
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().kind, vb::http::Error::Kind::builder);
}

}  // namespace
