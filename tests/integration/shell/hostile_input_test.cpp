// The command runner fed what a broken file, a hostile profile or a careless
// script would give it: each line gets a clear answer, nothing on disk is lost
// or overwritten, and the next line is answered at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "integration/scan/command_runner.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs a table of harmful inputs, each in a new temporary folder with a command runner of its own
// whose home, config and data folders lie inside it. A case may lay out files first, then sends
// one raw request line and compares the whole answer as JSON. A harmless second command then shows
// that the runner still takes input, and only after that are the files on disk examined. ROOT in
// the requests and expected answers is replaced by the folder's path just before use, since the
// path is known only at run time.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The search goes on behind the inserted text, so a replacement that itself contains the searched
// word is not expanded again. The searched text must not be empty: it would match at every
// position and the loop would not end.
void replace_all(std::string& text, std::string_view from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

struct Places {
  fs::path root;
  // Lies below the folder that the test passes as XDG_CONFIG_HOME, so prepared files are found by
  // the runner and the user's own settings stay untouched.
  fs::path config() const { return root / "config" / "de.nordquillant.vellobar"; }
};

struct Case {
  const char* what;
  // May be null, as may the check below; the loop tests both before calling them, because calling
  // an empty std::function throws.
  std::function<void(const Places&)> prepare;
  std::string line;      // "ROOT" stands for the test's folder
  std::string answer;    // the whole answer line after its id: {"ok":…,…}
  std::function<void(const Places&)> check;
};

const std::string passwd_text = "root:x:0:0::/root:/bin/sh\n";
const std::string nul_path_error =
    R"(invalid value: string \"ROOT/victim\\u0000.json\", expected a path without NUL characters)";

// Must stay below the two strings above: globals of one source file are initialised in the order
// of their definitions, and the entries copy these strings while being built.
const Case cases[] = {
    {"a number beyond the double range in the request", nullptr,
     R"({"cmd":"cancel_scan","args":{"n":1e400}})",
     R"({"ok":false,"error":"invalid request: number overflow parsing '1e400'"})", nullptr},
    {"a negative one inside a settings value", nullptr,
     R"({"cmd":"save_config","args":{"config":[1,-1e999]}})",
     R"({"ok":false,"error":"invalid request: number overflow parsing '-1e999'"})",
     [](const Places& places) { EXPECT_FALSE(fs::exists(places.config() / "config.json")); }},
    {"config.json holding 1e400 answers null and is moved aside",
     [](const Places& places) { write_file(places.config() / "config.json", R"({"zoom":1e400})"); },
     R"({"cmd":"load_config","args":{}})", R"({"ok":true,"value":null})",
     [](const Places& places) {
       // The unreadable file has to be gone from its old name and its bytes unchanged under the
       // .bad name, so that the user can still recover them.
       EXPECT_FALSE(fs::exists(places.config() / "config.json"));
       EXPECT_EQ(file_text(places.config() / "config.json.bad"), R"({"zoom":1e400})");
     }},
    {"secrets.json holding 1e400 is kept aside when a secret is written",
     [](const Places& places) { write_file(places.config() / "secrets.json", R"({"old":"kept","n":1e400})"); },
     R"({"cmd":"secret_set","args":{"id":"d.password","value":"new"}})", R"({"ok":true,"value":null})",
     [](const Places& places) {
       // Writing one secret must not cost the old ones: the unreadable file keeps its exact bytes
       // under the .bad name, and the new secret goes into a new file.
       EXPECT_EQ(file_text(places.config() / "secrets.json.bad"), R"({"old":"kept","n":1e400})");
       EXPECT_TRUE(fs::exists(places.config() / "secrets.json"));
     }},
    {"read_text of a NUL-cut path reads nothing",
     [](const Places& places) { write_file(places.root / "victim", passwd_text); },
     R"({"cmd":"read_text","args":{"path":"ROOT/victim\u0000.json"}})",
     R"({"ok":false,"error":"invalid args `path` for command `read_text`: )" + nul_path_error + R"("})", nullptr},
    {"export_profiles to a NUL-cut path overwrites nothing",
     [](const Places& places) { write_file(places.root / "victim", passwd_text); },
     R"({"cmd":"export_profiles","args":{"path":"ROOT/victim\u0000.json","profiles":[]}})",
     R"({"ok":false,"error":"invalid args `path` for command `export_profiles`: )" + nul_path_error + R"("})",
     [](const Places& places) { EXPECT_EQ(file_text(places.root / "victim"), passwd_text); }},
    {"open_path with a NUL starts nothing", nullptr,
     R"({"cmd":"open_path","args":{"path":"ROOT/victim\u0000.json"}})",
     R"({"ok":false,"error":"invalid args `path` for command `open_path`: )" + nul_path_error + R"("})", nullptr},
    {"a profile whose folder holds a NUL is refused before the save",
     nullptr,
     R"({"cmd":"save","args":{"pages":[],"profile":{"folder":"ROOT/victim\u0000.json"},"name":"a","stamp":""}})",
     R"({"ok":false,"error":"invalid args `profile` for command `save`: )" + nul_path_error + R"("})",
     [](const Places& places) { EXPECT_FALSE(fs::exists(places.root / "victim")); }},
    {"a program destination whose path holds a NUL is refused before it runs", nullptr,
     R"({"cmd":"save","args":{"pages":[],"name":"a","stamp":"",)"
     R"("profile":{"destinations":[{"type":"program","path":"ROOT/victim\u0000.json"}]}}})",
     R"({"ok":false,"error":"invalid args `profile` for command `save`: )" + nul_path_error + R"("})", nullptr},
    {"read_text of a FIFO does not wait for a writer",
     [](const Places& places) { ASSERT_EQ(::mkfifo((places.root / "pipe.json").c_str(), 0600), 0); },
     R"({"cmd":"read_text","args":{"path":"ROOT/pipe.json"}})", R"({"ok":false,"error":"not a regular file"})",
     nullptr},
    {"read_text of a link to /dev/zero does not read forever",
     [](const Places& places) { fs::create_symlink("/dev/zero", places.root / "zero.json"); },
     R"({"cmd":"read_text","args":{"path":"ROOT/zero.json"}})", R"({"ok":false,"error":"not a regular file"})",
     nullptr},
    {"read_text of a huge file is refused by its size",
     [](const Places& places) {
       write_file(places.root / "huge.json", "");
       // One byte over the limit: 64 << 20 is 67108864, so the file gets 67108865 bytes. Growing
       // an empty file avoids writing that much data.
       fs::resize_file(places.root / "huge.json", (std::uintmax_t{64} << 20) + 1);
     },
     R"({"cmd":"read_text","args":{"path":"ROOT/huge.json"}})",
     R"({"ok":false,"error":"file is larger than 64 MiB"})", nullptr},
};

TEST(HostileInput, EachLineIsAnsweredClearlyAndTheNextAtOnce) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A writable array, because mkdtemp replaces the six X characters in place.
    char pattern[] = "/tmp/vb-hostile-XXXXXX";
    const Places places{::mkdtemp(pattern)};
    if (c.prepare) c.prepare(places);
    // A new runner for each case, so that nothing one input leaves in memory can influence the
    // next.
    CommandRunner runner({"HOME=" + (places.root / "home").string(), "XDG_CONFIG_HOME=" + (places.root / "config").string(),
                          "XDG_DATA_HOME=" + (places.root / "data").string(),
                          // No credential store: secrets go to the fallback file.
                          "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (places.root / "no-bus").string()});
    std::string line = c.line;
    replace_all(line, "ROOT", places.root.string());
    std::string wanted = c.answer;
    replace_all(wanted, "ROOT", places.root.string());
    const std::size_t id = runner.send_line(line);
    // The time limit turns a runner that hangs, for example on the FIFO, into a failed test
    // instead of a test run that never ends.
    const auto answer = runner.answer(id, 30s);
    ASSERT_TRUE(answer.has_value()) << "no answer";
    nlohmann::json expected = nlohmann::json::parse(wanted);
    // The table leaves the id out because it is known only once the line is sent. Comparing parsed
    // values also makes the order of the keys irrelevant.
    expected["id"] = id;
    EXPECT_EQ(*answer, expected);
    const std::size_t next = runner.send("cancel_scan", nlohmann::json::object());
    const auto following = runner.answer(next, 10s);
    // ASSERT leaves the whole test, so the remaining cases do not run and this case's folder stays
    // on disk.
    ASSERT_TRUE(following.has_value()) << "the runner no longer answers";
    EXPECT_EQ((*following)["ok"], true);
    if (c.check) c.check(places);
    std::error_code ignored;
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // fail the test.
    fs::remove_all(places.root, ignored);
  }
}

}  // namespace
