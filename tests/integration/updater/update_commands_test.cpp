// update_check and update_install through the command runner against the
// release double, with stand-ins for flatpak-spawn and pkexec on PATH that log
// their arguments and exit as told (the real ones would need a host outside
// a sandbox and a polkit agent).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <optional>
#include <sstream>

#include "release_server.hpp"
#include "runner_build.hpp"
#include "support/run_command.hpp"
#include "support/temp_folder.hpp"
#include "updater/release_check.hpp"
#include "updater/update_install_task.hpp"
#include "updater/version.hpp"

namespace vb {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Environment = std::map<std::string, std::string>;

const std::string flatpak_file = "vellobar-0.6.25-x86_64.flatpak";
const std::string flatpak_bytes = "flatpak bundle of 0.6.25\n";

// Only the tag changes with the argument; the file keeps its 0.6.25 name. That is enough for a
// release that is not newer than the own version.
json flatpak_release(const std::string& tag = "v0.6.25") {
  return {{"tag", tag}, {"files", {{flatpak_file, flatpak_bytes}}}};
}

// The -1 values mean not reported: no exit line was seen, or no measurement was asked for.
struct Ran {
  std::vector<json> lines;  // answers and events
  int exit_code = -1;
  std::string trace;  // strace's report when asked for
  long peak_kib = -1;  // the runner's peak resident memory, when asked for
};

class UpdateCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The constructor takes the double's file lock, so another test process using the same folder
    // waits here until this suite has ended.
    server = new testing::ReleaseServer(VELLOBAR_BINARY_DIR "/updater-test/double");
    // Without a running double the runner's path stays empty, and SetUp then fails each test with
    // the reason.
    if (server->running()) runner = testing::build_update_runner(*server, VELLOBAR_BINARY_DIR "/updater-test/runner");
  }
  static void TearDownTestSuite() {
    // Stops the double and gives the lock back for the next test process.
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(server->running()) << "the release double did not start";
    ASSERT_FALSE(runner.empty()) << "building the runner failed: see " VELLOBAR_BINARY_DIR "/updater-test/runner.log";
    fs::create_directories(stubs());
  }

  fs::path data_home() const { return temp.path / "data"; }
  // The runner finds this folder through XDG_DATA_HOME, which run sets to data_home.
  fs::path update_folder() const { return data_home() / "de.nordquillant.vellobar" / "update"; }
  fs::path stubs() const { return temp.path / "stubs"; }

  // A stand-in that appends its arguments as one line to <name>.log.
  void stub(const std::string& name, int exit_code) const {
    const fs::path script = stubs() / name;
    // "$*" joins the arguments with blanks into one line, and appending gives one line for each
    // call, so the log also shows the order of the calls.
    testing::write_text(script, "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + (stubs() / (name + ".log")).string() +
                                    "'\nexit " + std::to_string(exit_code) + "\n");
    // The script must be executable to be found as a command on PATH.
    fs::permissions(script, fs::perms::owner_all);
  }
  // The stand-in's log once it holds `lines` lines (a detached start logs
  // after the runner has ended).
  std::string stub_log(const std::string& name, std::size_t lines) const {
    std::string text;
    // Waits up to about five seconds, 500 times 10 ms. When the lines do not come, the text so far
    // is returned and the caller's comparison shows what is missing.
    for (int i = 0; i < 500; ++i) {
      text = testing::read_text(stubs() / (name + ".log"));
      if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) break;
      ::usleep(10'000);
    }
    return text;
  }

  // Builds one shell line: printf feeds the commands, one JSON object a line, into the runner,
  // which is started by env with strace or the Python measurement in between when asked for. Each
  // output line is then either the exit code or an answer or event.
  Ran run(const fs::path& program, const std::vector<std::string>& commands, const Environment& environment,
          bool trace = false, bool measure = false) const {
    std::string line = "printf '%s\\n'";
    for (const std::string& command : commands) line.append(" ").append(testing::quoted(json{{"cmd", command}}.dump()));
    line += " | env -u FLATPAK_ID -u APPIMAGE XDG_DATA_HOME=" + testing::quoted(data_home().string()) +
            " PATH=" + testing::quoted(stubs().string() + ":/usr/bin:/bin");
    // env takes assignments only before the command it starts, so these must be added ahead of
    // strace, Python and the program.
    for (const auto& [name, value] : environment) line += " " + name + "=" + testing::quoted(value);
    const fs::path trace_file = temp.path / "trace";
    // Follows child processes and threads as well, and reports only the calls that would open a
    // connection.
    if (trace) line += " strace -f -qq -e trace=socket,connect -o " + testing::quoted(trace_file.string());
    // The runner's high-water mark of resident memory, as the kernel counts
    // it for a waited child.
    const fs::path peak_file = temp.path / "peak";
    if (measure) {
      // The figure covers children that have been waited for, so it is read after the call
      // returns. The runner's exit code is passed on, which keeps the exit line below true in this
      // mode too.
      line += " python3 -c " +
              testing::quoted("import resource, subprocess, sys\n"
                              "code = subprocess.call(sys.argv[2:])\n"
                              "open(sys.argv[1], 'w').write(str(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss))\n"
                              "sys.exit(code)") +
              " " + testing::quoted(peak_file.string());
    }
    // The status of a pipeline is that of its last command, so this is the runner's code and not
    // printf's.
    line += " " + testing::quoted(program.string()) + "; echo \"exit=$?\"";
    Ran result;
    std::istringstream out(testing::run_command(line));
    for (std::string text; std::getline(out, text);) {
      // Each other line must be JSON; anything else makes the parser throw and fails the test.
      if (text.starts_with("exit=")) result.exit_code = std::stoi(text.substr(5));
      else result.lines.push_back(json::parse(text));
    }
    if (trace) result.trace = testing::read_text(trace_file);
    // The leading 0 turns a missing or empty file into 0 instead of an exception and changes no
    // real figure: "051200" still reads as 51200.
    if (measure) result.peak_kib = std::stol("0" + testing::read_text(peak_file));
    return result;
  }
  // The one answer of a single command.
  json answer(const std::string& command, const Environment& environment = {{"FLATPAK_ID", "x"}}) const {
    const Ran ran = run(runner, {command}, environment);
    return ran.lines.size() == 1 ? ran.lines[0] : json(ran.lines);
  }
  // A copy of the runner carrying a package type, as packaging writes it.
  fs::path marked_runner(const std::string& type) const {
    const fs::path copy = temp.path / ("vellobar-cmd-" + type);
    const std::string command = testing::quoted(VELLOBAR_SOURCE_DIR "/packaging/mark-package-type") + " " +
                                testing::quoted(runner.string()) + " " + testing::quoted(copy.string()) + " " + type;
    EXPECT_EQ(std::system(command.c_str()), 0);
    return copy;
  }

  // The id is 0 because the command is the first and only one of its run.
  static json ok(json value) { return {{"id", 0}, {"ok", true}, {"value", std::move(value)}}; }
  static json error(const std::string& text) { return {{"id", 0}, {"ok", false}, {"error", text}}; }
  // Looks only at the start of the error, as the detail after the colon differs from case to case.
  // An answer without "ok" does not count as an error.
  static bool net_error(const json& line) {
    return line.value("ok", true) == false && line["error"].get<std::string>().starts_with("err.update_net:");
  }

  static testing::ReleaseServer* server;
  static fs::path runner;
  testing::TempFolder temp;
};

testing::ReleaseServer* UpdateCommands::server = nullptr;
fs::path UpdateCommands::runner;

std::size_t unmarked_fields(const fs::path& program) {
  const std::string bytes = testing::read_text(program);
  // The zero bytes are built by count, since a plain literal would end at the first of them. A
  // field that already carries a type has other bytes there and is not counted.
  const std::string field = std::string("VLPKGTYPE:") + std::string(22, '\0');
  std::size_t count = 0;
  for (auto at = bytes.find(field); at != std::string::npos; at = bytes.find(field, at + 1)) ++count;
  return count;
}

TEST_F(UpdateCommands, AnUnpackagedCopyAsksNobody) {
  // A newer release is on offer, so a null answer can only come from the copy not being an
  // installation.
  server->publish(flatpak_release());
  const Ran checked = run(runner, {"update_check"}, {}, true);
  EXPECT_EQ(checked.lines, std::vector<json>{ok(nullptr)});
  EXPECT_EQ(checked.trace.find("connect("), std::string::npos) << checked.trace;
  // Even an attempt is ruled out: no socket is opened at all, not merely none that reaches the
  // double.
  EXPECT_EQ(checked.trace.find("socket("), std::string::npos) << checked.trace;
  EXPECT_EQ(answer("update_install", {}), error("err.update_install:keine Installation"));
  EXPECT_EQ(server->requests(), "");
  // The programs as built carry exactly one unmarked field for packaging.
  for (const char* program : {VELLOBAR_BINARY_DIR "/bin/vellobar-cmd", VELLOBAR_BINARY_DIR "/bin/vellobar"}) {
    if (fs::exists(program)) {
      EXPECT_EQ(unmarked_fields(program), 1u) << program;
    }
  }
  EXPECT_EQ(unmarked_fields(runner), 1u);
}

TEST_F(UpdateCommands, ABuildWithoutReleaseServerFindsNothingWithoutAsking) {
  // This tree's own runner, built without a release server (the default).
  const fs::path plain = VELLOBAR_BINARY_DIR "/bin/vellobar-cmd";
  // The line break right after the equals sign matches only an empty setting. With a server
  // configured, the runner would ask it and the expectations below would not apply.
  if (testing::read_text(VELLOBAR_BINARY_DIR "/CMakeCache.txt").find("VELLOBAR_UPDATE_URL:STRING=\n") ==
      std::string::npos) {
    GTEST_SKIP() << "this tree was configured with a release server";
  }
  for (const auto& [command, expected] : {std::pair{"update_check", ok(nullptr)},
                                         std::pair{"update_install", error("err.update_none")}}) {
    // FLATPAK_ID makes this an installation, so the missing server is what leads to the answers.
    const Ran ran = run(plain, {command}, {{"FLATPAK_ID", "x"}}, true);
    EXPECT_EQ(ran.lines, std::vector<json>{expected}) << command;
    EXPECT_EQ(ran.trace.find("connect("), std::string::npos) << command << "\n" << ran.trace;
  }
}

TEST_F(UpdateCommands, TagsAreComparedAsVersionsAgainstTheOwn) {
  // The own version is 0.6.24. The parts count as numbers: 0.10.0 is newer and 0.6.9 is older,
  // though sorted as text both would fall the other way. A tag that does not read as three plain
  // numbers is no update.
  const std::pair<std::string, json> cases[] = {
      {"v0.6.25", "0.6.25"}, {"0.10.0", "0.10.0"}, {"vv1.2.3", "1.2.3"},     {"v0.6.24", nullptr}, {"v0.7", nullptr},
      {"v1.0.0-beta", nullptr}, {"V1.2.3", nullptr}, {" 0.6.25", nullptr}, {"v0.6.9", nullptr},
  };
  for (const auto& [tag, expected] : cases) {
    const std::string version(strip_tag(tag));
    // The file is named after the stripped tag, so a null answer comes from the tag and not from a
    // file that could not be found.
    server->publish({{"tag", tag}, {"files", {{"vellobar-" + version + "-x86_64.flatpak", "bytes"}}}});
    EXPECT_EQ(answer("update_check"), ok(expected)) << tag;
  }
}

TEST_F(UpdateCommands, AReleaseWithoutOneOfItsThreeFilesIsNoUpdate) {
  for (const std::string& missing : {std::string("SHA256SUMS.txt.sig"), std::string("SHA256SUMS.txt"), flatpak_file}) {
    json plan = flatpak_release();
    plan["omit"] = {missing};
    server->publish(plan);
    EXPECT_EQ(answer("update_check"), ok(nullptr)) << missing;
    // The record alone settles this; nothing is downloaded once a needed file is absent from it.
    EXPECT_EQ(server->requests().find("/download/"), std::string::npos) << missing;
  }
}

TEST_F(UpdateCommands, ARecordThatFailsOrIsNoJsonIsANetworkError) {
  // The last case differs from a release without a signature: the file is listed but cannot be
  // fetched, which is an error and not a null answer.
  const json faults[] = {
      {{"status", {{"record", 500}}}},
      {{"status", {{"record", 404}}}},
      {{"record_body", "<!DOCTYPE html><html><body>Maintenance</body></html>"}},
      {{"status", {{"SHA256SUMS.txt.sig", 500}}}},
  };
  for (const json& fault : faults) {
    json plan = flatpak_release();
    // The fault's keys are laid over a complete release, so everything else is served as it should
    // be.
    plan.update(fault);
    server->publish(plan);
    const json answered = answer("update_check");
    EXPECT_TRUE(net_error(answered)) << fault << " " << answered;
  }
}

TEST_F(UpdateCommands, OnlyHttpsAddressesAreFollowed) {
  // A record that points elsewhere never makes the program read a local file
  // or speak plain http.
  const fs::path local = temp.path / "local-list";
  testing::write_text(local, "whatever\n");
  std::string plain = server->base_url() + "/download/SHA256SUMS.txt";
  // Replaces the five characters of "https", leaving host, port and path as they were.
  plain.replace(0, 5, "http");
  for (const std::string& address : {"file://" + local.string(), plain}) {
    json plan = flatpak_release();
    plan["urls"] = {{"SHA256SUMS.txt", address}};
    server->publish(plan);
    const json answered = answer("update_check");
    EXPECT_TRUE(net_error(answered)) << address << " " << answered;
    // The line break at the end keeps a request for SHA256SUMS.txt.sig from matching, as that file
    // may well be fetched.
    EXPECT_EQ(server->requests().find("/download/SHA256SUMS.txt\n"), std::string::npos) << address;
  }
}

TEST_F(UpdateCommands, TheListMustBeTheSignedBytesAndNameTheFileExactly) {
  stub("flatpak-spawn", 0);
  const std::string sha = "{sha:" + flatpak_file + "}";
  // As long as a SHA-256 digest in hex, so the line is well formed and only its value is wrong.
  const std::string wrong(64, '0');
  struct Case {
    json fault;
    std::optional<std::string> install_error;  // none: the install goes ahead
  };
  // The first line naming the file decides: right before wrong installs, wrong before right is
  // refused. The name must match exactly, so the "*" that marks binary mode in such lists is
  // refused, while a digest in capitals is accepted.
  const Case cases[] = {
      {{{"sign_crlf", true}}, "err.update_sig"},
      {{{"sums", {sha + "  *" + flatpak_file}}}, "err.update_sig"},
      {{{"sums", {sha + "  " + flatpak_file, wrong + "  " + flatpak_file}}}, std::nullopt},
      {{{"sums", {wrong + "  " + flatpak_file, sha + "  " + flatpak_file}}}, "err.update_sig"},
      {{{"sums", {"{SHA:" + flatpak_file + "}  " + flatpak_file}}}, std::nullopt},
      {{{"sums", {sha + "  other.flatpak"}}}, "err.update_sig"},
  };
  for (const Case& c : cases) {
    json plan = flatpak_release();
    plan.update(c.fault);
    server->publish(plan);
    const Ran installed = run(runner, {"update_install"}, {{"FLATPAK_ID", "x"}});
    if (c.install_error) {
      EXPECT_EQ(installed.lines, std::vector<json>{error(*c.install_error)}) << c.fault;
    } else {
      // An install that goes ahead gives no answer line; the runner just ends with 0.
      EXPECT_EQ(installed.lines, std::vector<json>{}) << c.fault;
      EXPECT_EQ(installed.exit_code, 0) << c.fault;
    }
  }
}

TEST_F(UpdateCommands, AFlatpakInstallsOnTheHostAndStartsAgain) {
  stub("flatpak-spawn", 0);
  fs::create_directories(update_folder());
  // A leftover under another version's name, which the new download must clear away.
  testing::write_text(update_folder() / "vellobar-0.6.20-x86_64.flatpak", "an earlier attempt");
  server->publish(flatpak_release());
  EXPECT_EQ(answer("update_check"), ok("0.6.25"));

  const Ran installed = run(runner, {"update_install"}, {{"FLATPAK_ID", "x"}});
  EXPECT_EQ(installed.lines, std::vector<json>{});
  EXPECT_EQ(installed.exit_code, 0);
  const fs::path file = update_folder() / flatpak_file;
  // The second line comes from a detached start, so the log is awaited rather than read at once.
  // Its order shows that the installation comes before the restart.
  EXPECT_EQ(stub_log("flatpak-spawn", 2), "--host flatpak install --system -y --noninteractive " + file.string() +
                                              "\n--host flatpak run de.nordquillant.vellobar\n");
  EXPECT_EQ(testing::read_text(file), flatpak_bytes);
  EXPECT_FALSE(fs::exists(update_folder() / "vellobar-0.6.20-x86_64.flatpak"));
}

TEST_F(UpdateCommands, AFailedInstallSaysWhyAndKeepsOrDropsTheFile) {
  const fs::path file = update_folder() / flatpak_file;

  stub("flatpak-spawn", 1);
  server->publish(flatpak_release());
  EXPECT_EQ(answer("update_install"), error("err.update_install:flatpak-spawn: exit code: 1"));
  // The file passed its check and only the installer failed, so it is kept.
  EXPECT_EQ(testing::read_text(file), flatpak_bytes);
  EXPECT_EQ(stub_log("flatpak-spawn", 1), "--host flatpak install --system -y --noninteractive " + file.string() + "\n");

  json tampered = flatpak_release();
  // The signed list still holds the digest of the original bytes while other bytes are served, so
  // the signature is right and the file is not.
  tampered["serve"] = {{flatpak_file, "flatpak bundle of someone else\n"}};
  server->publish(tampered);
  EXPECT_EQ(answer("update_install"), error("err.update_sig"));
  // The good file from the first attempt lay under this name; after a failed check neither it nor
  // the refused one may remain.
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(fs::is_directory(update_folder()));

  // Withdrawn since the check: the server is back at the own version.
  server->publish(flatpak_release("v0.6.24"));
  EXPECT_EQ(answer("update_install"), error("err.update_none"));

  json missing = flatpak_release();
  missing["status"] = {{flatpak_file, 404}};
  server->publish(missing);
  EXPECT_TRUE(net_error(answer("update_install")));
}

TEST_F(UpdateCommands, AnAppImageReplacesItselfAndStaysExecutable) {
  const fs::path appimage = temp.path / "apps" / "Vellobar.AppImage";
  const fs::path relaunched = temp.path / "relaunched";
  fs::create_directories(appimage.parent_path());
  testing::write_text(appimage, "#!/bin/sh\nexit 0\n");
  fs::permissions(appimage, static_cast<fs::perms>(0755));
  // The new program records the path it was started by, which proves both that it ran and that it
  // ran from the old one's place.
  const std::string release = "#!/bin/sh\necho \"$0\" > '" + relaunched.string() + "'\n";
  server->publish({{"tag", "v0.6.25"}, {"files", {{"Vellobar_0.6.25_amd64.AppImage", release}}}});

  const fs::path marked = marked_runner("AppImage");
  const Ran installed = run(marked, {"update_install"}, {{"APPIMAGE", appimage.string()}});
  EXPECT_EQ(installed.lines, std::vector<json>{});
  EXPECT_EQ(installed.exit_code, 0);
  EXPECT_EQ(testing::read_text(appimage), release);
  EXPECT_EQ(::access(appimage.c_str(), X_OK), 0);
  // No .new file may be left beside the program after the replacement.
  EXPECT_FALSE(fs::exists(appimage.string() + ".new"));
  // The restarted program outlives the runner, so its trace is given about five seconds to appear.
  for (int i = 0; i < 500 && !fs::exists(relaunched); ++i) ::usleep(10'000);
  EXPECT_EQ(testing::read_text(relaunched), appimage.string() + "\n");

  // Without APPIMAGE the mark alone is no installation.
  EXPECT_EQ(run(marked, {"update_check"}, {}).lines, std::vector<json>{ok(nullptr)});
  EXPECT_EQ(run(marked, {"update_install"}, {}).lines,
            std::vector<json>{error("err.update_install:keine Installation")});
}

TEST_F(UpdateCommands, ADebInstallsThroughPkexec) {
  // The code is passed on in the error text, so the number has to come back in the answer.
  stub("pkexec", 126);
  server->publish({{"tag", "v0.6.25"}, {"files", {{"Vellobar_0.6.25_amd64.deb", "debian package"}}}});
  // The environment is empty: for this package type the mark in the program is enough, unlike the
  // AppImage, which needs APPIMAGE too.
  const Ran installed = run(marked_runner("deb"), {"update_install"}, {});
  EXPECT_EQ(installed.lines, std::vector<json>{error("err.update_install:pkexec: exit code: 126")});
  EXPECT_EQ(stub_log("pkexec", 1), "apt-get install -y " + (update_folder() / "Vellobar_0.6.25_amd64.deb").string() + "\n");
}

// Everything but the release file is read whole before any signature is
// checked, so a hostile server's huge record or list must end early; the
// release file may be large, but not larger than the record says.
TEST_F(UpdateCommands, HugeRepliesEndAsNetworkErrorsInLittleMemory) {
  // Set to succeed, so an install that went ahead would leave a log, and the check for that log
  // below can tell.
  stub("flatpak-spawn", 0);
  // 64 MiB, far above the 1 MiB limit for the record and the list. The release file gets four
  // times as much, 256 MiB, which alone would break the memory limit of 200 MiB if it were held
  // whole.
  constexpr long huge = 64l << 20;
  struct Case {
    json fault;
    std::string command;
    std::string detail;  // ends the error text
  };
  const Case cases[] = {
      {{{"record_padding", huge}}, "update_check", "response body too large (more than 1 MiB)"},
      {{{"sums_padding", huge}}, "update_check", "response body too large (more than 1 MiB)"},
      {{{"sums_padding", huge}}, "update_install", "response body too large (more than 1 MiB)"},
      {{{"file_padding", {{flatpak_file, 4 * huge}}}}, "update_install",
       "larger than the " + std::to_string(flatpak_bytes.size()) + " bytes the release record gives"},
  };
  for (const Case& c : cases) {
    json plan = flatpak_release();
    plan.update(c.fault);
    server->publish(plan);
    const Ran ran = run(runner, {c.command}, {{"FLATPAK_ID", "x"}}, false, true);
    ASSERT_EQ(ran.lines.size(), 1u) << c.fault;
    const json& answered = ran.lines[0];
    EXPECT_TRUE(net_error(answered)) << c.fault << " " << answered;
    EXPECT_TRUE(answered.value("error", "").ends_with(c.detail)) << c.fault << " " << answered;
    // Zero would mean that the measurement was not written, and the upper limit would then pass
    // without proving anything.
    EXPECT_GT(ran.peak_kib, 0) << c.fault;
    EXPECT_LT(ran.peak_kib, 200 * 1024) << c.fault;
    // Nothing of the refused file under its name, and nothing installed.
    EXPECT_FALSE(fs::exists(update_folder() / flatpak_file)) << c.fault;
    EXPECT_FALSE(fs::exists(stubs() / "flatpak-spawn.log")) << c.fault;
  }

  // The record's size is a bound, not a demand: one that gives none (or 0,
  // as some servers write) still lets the file through.
  for (const json& sizes : {json{{flatpak_file, 0}}, json{{flatpak_file, "unknown"}}}) {
    json plan = flatpak_release();
    plan["sizes"] = sizes;
    server->publish(plan);
    const Ran installed = run(runner, {"update_install"}, {{"FLATPAK_ID", "x"}});
    EXPECT_EQ(installed.lines, std::vector<json>{}) << sizes;
    EXPECT_EQ(testing::read_text(update_folder() / flatpak_file), flatpak_bytes) << sizes;
  }
}

TEST_F(UpdateCommands, AStalledDownloadEndsAsANetworkError) {
  // The rate window of the built program is a minute; the function takes a
  // shorter one, and the double's stall is the same.
  json plan = flatpak_release();
  plan["stall"] = {flatpak_file};
  server->publish(plan);
  // Takes the double's address, key and CA as the built runner does, with 0.6.24 as the own
  // version so that the release counts as newer. Two seconds is the shortened window.
  const UpdateConfig config{server->base_url(), server->public_key(), server->ca_file().string(), "0.6.24",
                            std::chrono::seconds{2}};
  const auto client = update_http_client(config);
  ASSERT_TRUE(client);
  const auto release = fetch_latest_release(*client, config, InstallKind::Flatpak, config.own_version);
  // Two levels are checked: the fetch may fail, or succeed and find no newer release. Either one
  // would leave no address to download from.
  ASSERT_TRUE(release && *release) << (release ? "no release" : release.error());
  const auto downloaded = download_to_file(*client, (*release)->url, temp.path / flatpak_file);
  // The download must end by itself once the window has passed; without that the test would hang
  // here.
  ASSERT_FALSE(downloaded);
  EXPECT_TRUE(downloaded.error().starts_with("err.update_net:")) << downloaded.error();
}

}  // namespace
}  // namespace vb
