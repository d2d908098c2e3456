// Saves as the front end runs them, through the command runner: pages from
// the simulated scanner, delivered to folders, stand-in programs, the mail
// stand-in and a private CUPS server.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <thread>

#include "integration/escl/escl_sim_process.hpp"
#include "integration/scan/command_runner.hpp"
#include "integration/send/cups_daemon.hpp"
#include "support/run_command.hpp"
#include "support/temp_folder.hpp"
#include "unit/send/stand_ins.hpp"

namespace fs = std::filesystem;

namespace {

using nlohmann::json;
using vb::testing::TempFolder;

// Scans `pages` pages into the runner's session.
void scan(CommandRunner& runner, const EsclSim& sim, int pages, int resolution = 150) {
  // send hands back the id of the command and answer waits for the reply to that id. The scanned
  // pages then stay in the runner's session, where a later save refers to them by number, starting
  // at 1.
  const auto scanned = runner.answer(runner.send(
      "scan", {{"device", sim.base()}, {"profile", {{"resolution", resolution}, {"color", "RGB24"}}}}));
  // An ASSERT in a helper returns from the helper alone: the test is marked failed, but its body
  // goes on after the call. The count must equal what the simulator was started with, so
  // "--feeder-pages 3" goes with pages = 3.
  ASSERT_TRUE(scanned);
  ASSERT_EQ((*scanned)["value"], pages) << scanned->dump();
}

// The profile comes by value and its resolution and color are always overwritten here, so a
// caller's own values for these two have no effect. A test that needs another resolution, a fixed
// OCR result or the time between command and answer sends "save" itself. Name and stamp are fixed
// to keep the written file names predictable.
json save(CommandRunner& runner, json pages, json profile) {
  profile["resolution"] = 150;
  profile["color"] = "RGB24";
  const auto saved = runner.answer(
      runner.send("save", {{"pages", std::move(pages)}, {"profile", std::move(profile)}, {"name", "scan"}, {"stamp", "120000"}}));
  // A missing answer becomes an ordinary failed reply, so the callers can index "ok" and "error"
  // without looking at an optional first, and their checks fail with a readable text.
  return saved ? *saved : json{{"ok", false}, {"error", "no answer"}};
}

// Destination indices in the order the runner announced them. The events of earlier commands stay
// in runner.events, so a test that saves twice must clear them before it looks at the second save.
std::vector<int> announced(const CommandRunner& runner) {
  std::vector<int> indices;
  for (const json& event : runner.events) {
    if (event["event"] == "save-dest") indices.push_back(event["payload"].get<int>());
  }
  return indices;
}

// A file that cannot be opened reads as an empty string, with no error of its own.
std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

json folder(const fs::path& path, const char* on_exists = "rename") {
  return {{"type", "folder"}, {"path", path.string()}, {"on_exists", on_exists}};
}

TEST(Delivery, FoldersAndProgramsAfterASave) {
  EsclSim sim({"--feeder-pages", "3", "--no-duplex"});
  ASSERT_FALSE(sim.base().empty());
  TempFolder temp;
  const fs::path out = temp.path / "out", dest = temp.path / "dest";
  fs::create_directories(temp.path / "failing");
  const fs::path failing = vb::testing::probe(temp.path / "failing", "scan_002");
  const fs::path passing = vb::testing::probe(temp.path);

  CommandRunner runner;
  scan(runner, sim, 3);
  // Three documents, so the failing program has runs before and after.
  const json pages = json::array({{{"id", 1}}, {{"id", 0}}, {{"id", 2}}, {{"id", 0}}, {{"id", 3}}});
  // Page id 0 is a separator, so 1,0,2,0,3 makes three documents, scan_001 to scan_003. The
  // reports come back in the order of this list, and the indices used below are positions in it:
  // adding an entry in the middle shifts all the checks after it.
  const json destinations = json::array({
      folder(dest),
      folder(out, "overwrite"),
      folder("   "),
      folder(temp.path / "new "),
      {{"type", "program"}, {"path", failing.string()}, {"args", {"-o", "{file}"}}, {"wait", true}},
      {{"type", "program"}, {"path", passing.string()}, {"args", {"--in={files}"}}, {"wait", true}},
  });
  const json saved = save(runner, pages, {{"folder", out.string()}, {"destinations", destinations}});
  ASSERT_TRUE(saved["ok"].get<bool>()) << saved.dump();
  const json& files = saved["value"]["files"];
  ASSERT_EQ(files.size(), 3u);
  const std::string first = files[0];
  EXPECT_EQ(first, (out / "scan_001.pdf").string());
  const auto size = fs::file_size(first);
  const json& sent = saved["value"]["sent"];
  // Each destination gets a report and an announcement, the failing ones included; one failure
  // does not keep the later ones from running.
  ASSERT_EQ(sent.size(), destinations.size());
  EXPECT_EQ(announced(runner), (std::vector<int>{0, 1, 2, 3, 4, 5}));

  EXPECT_EQ(sent[0]["items"][0], (json{{"file", first}, {"target", (dest / "scan_001.pdf").string()}, {"document_id", nullptr}}));
  // The save folder itself under "overwrite": the scan stays whole.
  EXPECT_TRUE(sent[1]["ok"].get<bool>()) << sent[1].dump();
  EXPECT_EQ(sent[1]["items"][0]["target"], first);
  EXPECT_EQ(fs::file_size(first), size);
  EXPECT_NE(vb::testing::run_command("qpdf --check '" + first + "' 2>&1").find("No syntax or stream encoding errors"),
            std::string::npos);
  // A path of blanks alone counts as not configured, while "new " in the next entry keeps its
  // trailing blank as part of the folder's name.
  EXPECT_EQ(sent[2], (json{{"ok", false}, {"error", "err.dest_config:path"}, {"items", json::array()}}));
  EXPECT_TRUE(fs::exists(temp.path / "new " / "scan_003.pdf"));
  // With "{file}" the program runs once per document: scan_001 passes, scan_002 ends with 2, and
  // scan_003 is not tried, hence two runs. The report has no items, not even for the document that
  // went through.
  EXPECT_EQ(sent[4], (json{{"ok", false}, {"error", "err.dest_failed:" + failing.string() + ": exit 2"}, {"items", json::array()}}));
  EXPECT_EQ(vb::testing::probe_runs(temp.path / "failing").size(), 2u);
  ASSERT_TRUE(sent[5]["ok"].get<bool>()) << sent[5].dump();
  // All files go to the program in one run, yet the report still has one item per file, each with
  // the program's path as its target.
  EXPECT_EQ(sent[5]["items"][2]["target"], passing.string());
  const auto runs = vb::testing::probe_runs(temp.path);
  ASSERT_EQ(runs.size(), 1u);
  // "{files}" is only a part of a longer argument here, so the program gets that argument as
  // typed, and the three paths follow it as arguments of their own.
  EXPECT_EQ(runs[0].arguments, "--in={files} " + files[0].get<std::string>() + " " + files[1].get<std::string>() + " " +
                                   files[2].get<std::string>());
  // The program must not inherit the runner's input or any further descriptor: it could eat
  // commands meant for the runner or keep a pipe open after the runner has closed it.
  EXPECT_EQ(runs[0].input, "/dev/null");
  EXPECT_EQ(runs[0].descriptors, "0,1,2");
}

// The runner blocks the stop signals to take them in a loop of its own; the
// programs it starts must still end by them, and such an end is a failure.
TEST(Delivery, AProgramEndedByASignalFails) {
  EsclSim sim({"--feeder-pages", "1", "--no-duplex"});
  ASSERT_FALSE(sim.base().empty());
  TempFolder temp;
  const fs::path pid_file = temp.path / "pid";
  // Each pair is a program's text and the end its error must name. The "exit 0" after each kill
  // matters: if the signal were still blocked in the child, the shell would go on and report
  // success, and the check of the error would catch it.
  const std::pair<std::string, std::string> ends[] = {
      {"kill -TERM $$; exit 0", "signal 15"},
      {"kill -INT $$; exit 0", "signal 2"},
      {"kill -HUP $$; exit 0", "signal 1"},
      // Stopped from outside, as a user or a session's end stops it. Not a
      // shell: dash clears the mask before it runs a program.
      {"#!/usr/bin/python3\nimport os, sys, time\nwith open(sys.argv[1] + '.part', 'w') as out: out.write(str(os.getpid()))\n"
       "os.rename(sys.argv[1] + '.part', sys.argv[1])\ntime.sleep(30)\n",
       "signal 15"},
  };
  json destinations = json::array();
  std::vector<std::string> programs;
  for (std::size_t i = 0; i < std::size(ends); ++i) {
    const fs::path program = temp.path / ("ends-" + std::to_string(i));
    // A text with its own "#!" line is written as it is and needs the execute permission set by
    // hand, since a stream creates plain files.
    if (ends[i].first.starts_with("#!")) {
      std::ofstream(program) << ends[i].first;
      fs::permissions(program, fs::perms::owner_all);
    } else {
      vb::testing::write_script(program, ends[i].first);
    }
    programs.push_back(program.string());
    destinations.push_back({{"type", "program"}, {"path", programs.back()}, {"args", {pid_file.string()}}, {"wait", true}});
  }
  // Not waited for: its end is never looked at.
  destinations.push_back({{"type", "program"}, {"path", programs[0]}, {"wait", false}});

  CommandRunner runner;
  scan(runner, sim, 1);
  // Sent without waiting for the answer, because the last waited-for program ends only when this
  // test signals it while the save is still running.
  const std::size_t id = runner.send(
      "save", {{"pages", json::array({{{"id", 1}}})},
               {"profile", {{"resolution", 150}, {"color", "RGB24"}, {"folder", (temp.path / "out").string()},
                            {"destinations", destinations}}},
               {"name", "scan"},
               {"stamp", "120000"}});
  pid_t lingering = 0;
  // Up to 1500 tries 20 ms apart, about 30 seconds, for the scripts before it to end and this one
  // to start. While the file is missing the read leaves 0 in place; the program writes its id
  // under another name and renames it, so a half-written number is never read.
  for (int i = 0; i < 1500 && lingering == 0; ++i) {
    std::ifstream(pid_file) >> lingering;
    if (lingering == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_GT(lingering, 0) << "the lingering program never started";
  ASSERT_EQ(::kill(lingering, SIGTERM), 0);
  const auto saved = runner.answer(id);
  ASSERT_TRUE(saved && (*saved)["ok"].get<bool>()) << (saved ? saved->dump() : "no answer");
  const json& sent = (*saved)["value"]["sent"];
  ASSERT_EQ(sent.size(), destinations.size());
  for (std::size_t i = 0; i < std::size(ends); ++i) {
    EXPECT_EQ(sent[i], (json{{"ok", false}, {"error", "err.dest_failed:" + programs[i] + ": " + ends[i].second},
                             {"items", json::array()}}))
        << ends[i].first;
  }
  // Index 4 is the program that is not waited for. It is the same script as index 0, which was
  // reported as "signal 15", but here it counts as delivered once started.
  EXPECT_TRUE(sent[std::size(ends)]["ok"].get<bool>()) << sent.dump();
}

TEST(Delivery, RenameFindsTheNextFreeName) {
  EsclSim sim({"--feeder-pages", "1", "--no-duplex"});
  ASSERT_FALSE(sim.base().empty());
  TempFolder temp;
  const fs::path dest = temp.path / "dest";
  fs::create_directories(dest);
  std::ofstream(dest / "scan.pdf") << "first";
  std::ofstream(dest / "scan_2.pdf") << "second";
  CommandRunner runner;
  scan(runner, sim, 1);
  const json saved = save(runner, json::array({{{"id", 1}}}),
                          {{"folder", (temp.path / "out").string()}, {"destinations", json::array({folder(dest)})}});
  ASSERT_TRUE(saved["ok"].get<bool>()) << saved.dump();
  // Numbering starts at 2 and goes on past names already taken: scan.pdf and scan_2.pdf exist, so
  // the copy becomes scan_3.pdf.
  EXPECT_EQ(saved["value"]["sent"][0]["items"][0]["target"], (dest / "scan_3.pdf").string());
  EXPECT_EQ(contents(dest / "scan.pdf"), "first");
  EXPECT_EQ(contents(dest / "scan_2.pdf"), "second");
  EXPECT_EQ(contents(dest / "scan_3.pdf"), contents(temp.path / "out" / "scan.pdf"));
}

// What a folder entry is, for comparing listings: a link's target, "fifo",
// "folder", or a file's bytes named after the save's file holding them.
std::string entry_kind(const fs::path& path, const std::map<std::string, std::string>& known) {
  // symlink_status looks at the entry itself, so a link is reported as a link even when it
  // dangles. The kinds must be sorted out before the bytes are read: opening a FIFO for reading
  // would block until somebody writes to it.
  const fs::file_status status = fs::symlink_status(path);
  if (fs::is_symlink(status)) return "link to " + fs::read_symlink(path).string();
  if (fs::is_fifo(status)) return "fifo";
  if (fs::is_directory(status)) return "folder";
  const std::string bytes = contents(path);
  // The first known name with equal bytes wins, so the known files must differ from each other for
  // the answer to mean anything.
  for (const auto& [name, known_bytes] : known) {
    if (bytes == known_bytes) return name;
  }
  return "other (" + std::to_string(bytes.size()) + " bytes)";
}

// Takes in every entry of the folder, hidden ones too, so comparing whole maps also catches a
// temporary file left behind under an unexpected name.
std::map<std::string, std::string> listing(const fs::path& folder, const std::map<std::string, std::string>& known) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::directory_iterator(folder)) {
    entries[entry.path().filename().string()] = entry_kind(entry.path(), known);
  }
  return entries;
}

// Whatever was planted under a target's name is never opened for writing: a
// link is replaced as a name (its target untouched, a dangling one never
// created), a FIFO cannot hold the save up, and a failing copy leaves nothing.
TEST(Delivery, PlantedNamesAreReplacedOrPassedOverNeverWrittenThrough) {
  EsclSim sim({"--feeder-pages", "1", "--no-duplex"});
  ASSERT_FALSE(sim.base().empty());
  TempFolder temp;
  const fs::path out = temp.path / "out", home = temp.path / "home";
  fs::create_directories(home);
  std::ofstream(home / "victim.txt") << "victim";
  // Makes a planting step for a link into home. The step refers to home by reference, so it may
  // only run while this test's variables exist; the name is a literal and outlives it.
  const auto link = [&](const char* name) {
    return [&home, name](const fs::path& at) { fs::create_symlink(home / name, at); };
  };
  const auto fifo = [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); };
  const auto directory = [](const fs::path& at) { fs::create_directory(at); };
  using Plant = std::function<void(const fs::path&)>;
  const std::string victim_link = "link to " + (home / "victim.txt").string();
  // made.xml is never created by the test, so links to it dangle. If it turns up in home, a copy
  // was written through the link.
  const std::string made_link = "link to " + (home / "made.xml").string();
  // One destination folder per case: what is planted before the save, the error its report must
  // carry ("" for success) and the complete listing afterwards. In that listing the value
  // "scan.pdf" means the bytes of the save's own PDF, whatever name the entry has.
  struct Case {
    const char* folder;
    const char* on_exists;
    std::vector<std::pair<const char*, Plant>> planted;
    std::string error;
    std::map<std::string, std::string> after;
  };
  // Under "rename" a dangling link takes its name just as a file does, so scan.xml gives way to
  // scan_2.xml. Each file looks for a free name by itself: with only the PDF's name taken by a
  // FIFO, the result is scan_2.pdf beside scan.xml. In the last case the PDF fails first, so no
  // scan.xml may appear.
  const std::vector<Case> cases = {
      {"links", "overwrite", {{"scan.pdf", link("victim.txt")}, {"scan.xml", link("made.xml")}}, "",
       {{"scan.pdf", "scan.pdf"}, {"scan.xml", "scan.xml"}}},
      {"fifo", "overwrite", {{"scan.pdf", fifo}}, "", {{"scan.pdf", "scan.pdf"}, {"scan.xml", "scan.xml"}}},
      {"links renamed", "rename", {{"scan.pdf", link("victim.txt")}, {"scan.xml", link("made.xml")}}, "",
       {{"scan.pdf", victim_link}, {"scan_2.pdf", "scan.pdf"}, {"scan.xml", made_link}, {"scan_2.xml", "scan.xml"}}},
      {"fifo renamed", "rename", {{"scan.pdf", fifo}}, "",
       {{"scan.pdf", "fifo"}, {"scan_2.pdf", "scan.pdf"}, {"scan.xml", "scan.xml"}}},
      {"folder", "overwrite", {{"scan.pdf", directory}}, "err.dest_file:Is a directory (os error 21)",
       {{"scan.pdf", "folder"}}},
  };
  json destinations = json::array();
  for (const Case& c : cases) {
    fs::create_directories(temp.path / c.folder);
    for (const auto& [name, plant] : c.planted) plant(temp.path / c.folder / name);
    destinations.push_back(folder(temp.path / c.folder, c.on_exists));
  }

  CommandRunner runner;
  scan(runner, sim, 1);
  const json saved = save(runner, json::array({{{"id", 1}}}),
                          {{"folder", out.string()}, {"xml_sidecar", true}, {"destinations", destinations}});
  const std::map<std::string, std::string> known = {{"scan.pdf", contents(out / "scan.pdf")},
                                                    {"scan.xml", contents(out / "scan.xml")}};
  // home must still hold victim.txt alone. Its six bytes match neither saved file, so it is listed
  // as "other (6 bytes)"; the next check compares the text itself.
  EXPECT_EQ(listing(home, known), (std::map<std::string, std::string>{{"victim.txt", "other (6 bytes)"}}));
  EXPECT_EQ(contents(home / "victim.txt"), "victim");
  ASSERT_TRUE(saved["ok"].get<bool>()) << saved.dump();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const json& sent = saved["value"]["sent"][i];
    EXPECT_EQ(sent["error"], c.error) << c.folder;
    EXPECT_EQ(listing(temp.path / c.folder, known), c.after) << c.folder;
  }
}

// A runner killed in the middle of copying a large file into a folder leaves
// every final name there holding its old file or the whole copy: killed in
// the "overwrite" folder, the old file stays; killed in the "rename" folder
// after the first copy, that copy is whole and no torn one has a name.
TEST(Delivery, KilledMidCopyEveryNameHoldsTheOldOrTheWholeFile) {
  EsclSim sim({"--feeder-pages", "4", "--no-duplex"});
  ASSERT_FALSE(sim.base().empty());
  // Destinations are served in order, so a kill during the second copy finds the first folder
  // already finished. Each round has fresh folders and a runner of its own, since the runner does
  // not survive it.
  for (const std::size_t killed_in : {0u, 1u}) {
    SCOPED_TRACE("killed while copying to destination " + std::to_string(killed_in));
    TempFolder temp;
    const fs::path out = temp.path / "out";
    const std::vector<fs::path> folders = {temp.path / "overwrite", temp.path / "rename"};
    for (const fs::path& f : folders) {
      fs::create_directories(f);
      std::ofstream(f / "scan.tif") << "old";
    }
    CommandRunner runner;
    scan(runner, sim, 4, 300);
    // Four uncompressed pages at 300 dpi: a file of about 100 MB.
    runner.send("save", {{"pages", json::array({{{"id", 1}}, {{"id", 2}}, {{"id", 3}}, {{"id", 4}}})},
                         {"profile", {{"resolution", 300}, {"color", "RGB24"}, {"folder", out.string()},
                                      {"file_type", "tiff"}, {"tiff_compression", "none"},
                                      {"destinations", json::array({folder(folders[0], "overwrite"),
                                                                    folder(folders[1], "rename")})}}},
                         {"name", "scan"}, {"stamp", "120000"}});

    // The copy in progress is a descriptor of the runner's on a file in the
    // folder; it is killed once that file has taken some of the bytes.
    const fs::path fds = "/proc/" + std::to_string(runner.pid()) + "/fd";
    // The slash at the end keeps the folder itself and longer sibling names from matching.
    const std::string inside = folders[killed_in].string() + "/";
    std::uintmax_t copied = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (copied == 0 && std::chrono::steady_clock::now() < deadline) {
      std::error_code ignored;
      // Descriptors come and go while they are being listed. A link that has vanished reads as an
      // empty path, which does not match the folder and is skipped.
      for (const auto& fd : fs::directory_iterator(fds, ignored)) {
        if (!fs::read_symlink(fd.path(), ignored).string().starts_with(inside)) continue;
        // stat goes through the /proc entry and not through the path it shows, so it reaches the
        // open file even if that has no name in the folder. A size of 0 keeps the loop going, so
        // the kill comes only after the first bytes have arrived.
        struct stat status{};
        if (::stat(fd.path().c_str(), &status) == 0 && S_ISREG(status.st_mode)) copied = status.st_size;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    runner.kill_now();
    ASSERT_GT(copied, 0u) << "no copy into " << inside << " was seen";
    // The save's own file is finished before any destination is served, so it can stand as the
    // complete copy even though the runner was killed.
    const std::string whole = contents(out / "scan.tif");
    // The file has to be large, or the copy could be over between two looks at the descriptors.
    ASSERT_GT(whole.size(), 100'000'000u);
    std::cout << "killed after " << copied << " of " << whole.size() << " bytes\n";

    // The kill may come as the copy gets its name; then it is there whole.
    const std::map<std::string, std::string> known = {{"old", "old"}, {"whole", whole}};
    const std::map<std::string, std::string> before = {{"scan.tif", "old"}};
    const std::map<std::string, std::string> overwritten = {{"scan.tif", "whole"}};
    const std::map<std::string, std::string> renamed = {{"scan.tif", "old"}, {"scan_2.tif", "whole"}};
    const auto in_overwrite = listing(folders[0], known), in_rename = listing(folders[1], known);
    // A torn copy under any name would be listed as "other" and match neither allowed state. In
    // the first round the "rename" folder must be untouched, because its turn had not come.
    if (killed_in == 0) {
      EXPECT_TRUE(in_overwrite == before || in_overwrite == overwritten) << testing::PrintToString(in_overwrite);
      EXPECT_EQ(in_rename, before);
    } else {
      EXPECT_EQ(in_overwrite, overwritten);
      EXPECT_TRUE(in_rename == before || in_rename == renamed) << testing::PrintToString(in_rename);
    }
  }
}

TEST(Delivery, SeparatorsOnlyDeliverNothingAnywhere) {
  TempFolder temp;
  CommandRunner runner;
  // Several of these would fail if there were anything to deliver: the empty path, the missing
  // program and the unknown printer. With no document none of that is examined, and each reports
  // plain success.
  const json destinations = json::array({folder(""), folder(temp.path / "never"),
                                         {{"type", "program"}, {"path", "/nonexistent/x"}, {"wait", true}},
                                         {{"type", "program"}, {"path", vb::testing::probe(temp.path).string()}},
                                         {{"type", "printer"}, {"name", "nosuch"}}, {{"type", "mail"}}});
  const json saved = save(runner, json::array({{{"id", 0}}, {{"id", 0}}}),
                          {{"folder", (temp.path / "out").string()}, {"destinations", destinations}});
  ASSERT_TRUE(saved["ok"].get<bool>()) << saved.dump();
  EXPECT_TRUE(saved["value"]["files"].empty());
  for (const json& report : saved["value"]["sent"]) {
    EXPECT_EQ(report, (json{{"ok", true}, {"error", ""}, {"items", json::array()}}));
  }
  // The loop above passes on an empty list too, so the number of reports is checked as well.
  EXPECT_EQ(saved["value"]["sent"].size(), destinations.size());
  EXPECT_FALSE(fs::exists(temp.path / "never"));
  EXPECT_FALSE(fs::exists(temp.path / "runs"));
}

TEST(Delivery, MailStandInGetsTheFilesAndItsEarlyFailureFailsTheSave) {
  EsclSim sim({"--feeder-pages", "1", "--no-duplex"});
  ASSERT_FALSE(sim.base().empty());
  TempFolder temp;
  const fs::path bin = temp.path / "bin", out = temp.path / "out";
  fs::create_directories(bin);
  const std::string path = "PATH=" + bin.string() + ":" + std::getenv("PATH");
  const auto mailer = [&](const std::string& ending) {
    vb::testing::write_script(bin / "xdg-email", "printf '%s\\n' \"$@\" > '" + (temp.path / "mail").string() + "'\n" + ending);
  };
  CommandRunner runner({path});
  scan(runner, sim, 1);
  const json pages = json::array({{{"id", 1}}});

  mailer("exit 0");
  json saved = save(runner, pages, {{"folder", out.string()}, {"xml_sidecar", true}, {"send_to", "email"},
                                    {"destinations", json::array({folder(temp.path / "copies")})}});
  ASSERT_TRUE(saved["ok"].get<bool>()) << saved.dump();
  EXPECT_EQ(contents(temp.path / "mail"), "--utf8\n--subject\nScan\n--attach\n" + (out / "scan.pdf").string() +
                                              "\n--attach\n" + (out / "scan.xml").string() + "\n");
  // Mail asked for by "send_to" is not a destination: it is neither announced nor reported, so
  // only the folder shows up.
  EXPECT_EQ(announced(runner), std::vector<int>{0});
  EXPECT_EQ(saved["value"]["sent"].size(), 1u);

  // Failing at once: the save fails after writing, before any destination.
  mailer("exit 1");
  // Without this the index announced by the first save would still be there and the check for no
  // announcements would fail.
  runner.events.clear();
  saved = save(runner, pages, {{"folder", out.string()}, {"send_to", "email"},
                               {"destinations", json::array({folder(temp.path / "never")})}});
  EXPECT_EQ(saved["error"], "err.mapi:1");
  EXPECT_TRUE(announced(runner).empty());
  EXPECT_FALSE(fs::exists(temp.path / "never"));

  // Ended by a signal at once (the runner blocks SIGTERM; the mail client
  // must not): a failure, in the shell's way of writing a signal's end.
  mailer("kill -TERM $$; exit 0");
  saved = save(runner, pages, {{"folder", out.string()}, {"on_exists", "overwrite"}, {"send_to", "email"},
                               {"destinations", json::array()}});
  // 128 + 15 = 143. Program destinations report the same end as "signal 15" instead.
  EXPECT_EQ(saved["error"], "err.mapi:143");

  // Still composing after the answer window: delivered, with empty targets.
  mailer("exec >/dev/null 2>&1; sleep 10");
  // The sleep outlasts the time the runner waits for an early failure. The redirection makes the
  // sleeping script let go of its inherited output, so nothing reading that output has to wait for
  // it.
  saved = save(runner, pages, {{"folder", out.string()}, {"on_exists", "overwrite"}, {"destinations", json::array({{{"type", "mail"}}})}});
  ASSERT_TRUE(saved["ok"].get<bool>()) << saved.dump();
  EXPECT_EQ(saved["value"]["sent"][0]["items"][0]["target"], "");
  EXPECT_TRUE(saved["value"]["sent"][0]["ok"].get<bool>());
}

class Printing : public ::testing::Test {
 protected:
  void SetUp() override {
    // The daemon is a member, so it has been constructed before this check. Skipping here also
    // keeps the test's body from running.
    if (::geteuid() != 0) GTEST_SKIP() << "the private CUPS daemon runs as root";
    ASSERT_TRUE(cups_.ready()) << contents(cups_.folder() / "logs" / "error_log");
    fs::create_directories(home_.path / ".cups");
  }
  // HOME is a private folder as well, so the lpoptions of whoever runs the tests cannot change the
  // default printer.
  std::vector<std::string> environment() const { return {"CUPS_SERVER=" + cups_.server(), "HOME=" + home_.path.string()}; }

  CupsDaemon cups_;
  TempFolder home_;
};

TEST_F(Printing, PrinterListFollowsTheServer) {
  // An instance of the user's lpoptions is no printer of its own, with or
  // without the user's own default.
  for (const char* options : {"", "Dest virt/draft copies=2\n", "Default virt/draft copies=2\n"}) {
    std::ofstream(home_.path / ".cups" / "lpoptions") << options;
    CommandRunner runner(environment());
    const auto listed = runner.answer(runner.send("printer_list", json::object()));
    ASSERT_TRUE(listed);
    EXPECT_EQ((*listed)["value"], json::parse(R"([{"name":"Office_Laser","default":false},{"name":"virt","default":true}])"))
        << options << listed->dump();
    // Comparing parsed JSON ignores the order of keys, so the order "name", "default" is checked
    // on the raw line.
    EXPECT_NE(runner.raw_lines.back().find(R"({"name":"Office_Laser","default":false})"), std::string::npos);
  }

  CommandRunner unreachable({"CUPS_SERVER=" + (cups_.folder() / "missing.sock").string(), "HOME=" + home_.path.string()});
  const auto failed = unreachable.answer(unreachable.send("printer_list", json::object()));
  ASSERT_TRUE(failed);
  EXPECT_TRUE((*failed)["error"].get<std::string>().starts_with("err.dest_failed:cups:")) << failed->dump();
}

TEST_F(Printing, AServerWithoutQueuesListsNone) {
  // CUPS answers "not found" (0x406) for an empty server: no error.
  CupsDaemon empty(CupsDaemon::Queues::none);
  ASSERT_TRUE(empty.ready());
  ASSERT_NE(empty.admin("lpstat -p"), "");
  CommandRunner runner({"CUPS_SERVER=" + empty.server(), "HOME=" + home_.path.string()});
  const auto listed = runner.answer(runner.send("printer_list", json::object()));
  ASSERT_TRUE(listed);
  // The first command of a runner has the id 0.
  EXPECT_EQ(*listed, (json{{"id", 0}, {"ok", true}, {"value", json::array()}}));
}

TEST_F(Printing, EveryWrittenFileType) {
  // The raw queue (virt) hands every file to the device as it is; the queue
  // whose driver takes PDF and JPEG refuses the others at once, and the
  // message names the file's type, not only the one CUPS read.
  cups_.add_pdf_jpeg_queue("Photo_PDF");
  EsclSim sim({"--feeder-pages", "1", "--no-duplex"});
  ASSERT_FALSE(sim.base().empty());
  TempFolder temp;
  CommandRunner runner(environment());
  scan(runner, sim, 1);
  // The words are handed in with the save, so the text formats have content without any
  // recognition. 1275 x 1650 is 8.5 x 11 inches at 150 dpi, the resolution of the scan.
  const json ocr = json::parse(R"([{"width":1275,"height":1650,"words":[{"text":"Hello","x":100,"y":100,"w":300,"h":50}]}])");
  // The type is the file's extension in capitals, so "tiff" appears as TIF. The format is what
  // CUPS made of the content: text/plain for RTF, application/octet-stream for DOCX.
  const auto refused = [](const std::string& type, const std::string& format) {
    return "err.dest_failed:lp: the printer does not take " + type + " files (lp: Unsupported document-format \"" +
           format + "\".)";
  };
  const struct {
    const char* file_type;
    const char* extension;
    std::string refusal;  // "" when the PDF and JPEG queue prints it
  } cases[] = {
      {"pdf", "pdf", ""},
      {"jpeg", "jpg", ""},
      {"png", "png", refused("PNG", "image/png")},
      {"tiff", "tif", refused("TIF", "image/tiff")},
      {"bmp", "bmp", refused("BMP", "image/x-bitmap")},
      {"txt", "txt", refused("TXT", "text/plain")},
      {"rtf", "rtf", refused("RTF", "text/plain")},
      {"docx", "docx", refused("DOCX", "application/octet-stream")},
  };
  std::vector<std::string> expected_ends;
  for (const auto& c : cases) {
    const fs::path out = temp.path / c.file_type;
    const json profile = {{"resolution", 150}, {"color", "RGB24"}, {"file_type", c.file_type}, {"folder", out.string()},
                          {"destinations", json::array({{{"type", "printer"}, {"name", "virt"}},
                                                        {{"type", "printer"}, {"name", "Photo_PDF"}}})}};
    const auto saved = runner.answer(runner.send(
        "save", {{"pages", json::array({{{"id", 1}}})}, {"profile", profile}, {"name", "scan"}, {"stamp", "120000"}, {"ocr", ocr}}));
    ASSERT_TRUE(saved && (*saved)["ok"].get<bool>()) << c.file_type << (saved ? saved->dump() : "");
    const json& value = (*saved)["value"];
    ASSERT_EQ(value["files"], json::array({(out / (std::string("scan.") + c.extension)).string()})) << value.dump();
    EXPECT_TRUE(value["sent"][0]["ok"].get<bool>()) << value["sent"][0].dump();
    if (c.refusal.empty()) {
      EXPECT_TRUE(value["sent"][1]["ok"].get<bool>()) << value["sent"][1].dump();
    } else {
      EXPECT_EQ(value["sent"][1]["error"], c.refusal);
    }
    // A refused document still leaves a job on the server, which ends as "canceled". Eight types
    // to two queues make 16 jobs, ten completed and six canceled, in the order they were sent.
    expected_ends.insert(expected_ends.end(), {"completed", c.refusal.empty() ? "completed" : "canceled"});
  }
  EXPECT_EQ(cups_.job_ends(expected_ends.size()), expected_ends);
}

TEST_F(Printing, OneJobPerDocumentWithItsCopies) {
  EsclSim sim({"--feeder-pages", "1", "--no-duplex"});
  ASSERT_FALSE(sim.base().empty());
  TempFolder temp;
  const fs::path out = temp.path / "out";
  CommandRunner runner(environment());
  scan(runner, sim, 1);
  // An empty name means the server's default queue, virt, and 0 copies are printed as one. The
  // report keeps the target empty and does not name the queue that was used.
  const json destinations = json::array({{{"type", "printer"}, {"name", ""}, {"copies", 0}},
                                         {{"type", "printer"}, {"name", "Office_Laser"}, {"copies", 3}},
                                         {{"type", "printer"}, {"name", "nosuch"}, {"copies", 1}}});
  const json saved = save(runner, json::array({{{"id", 1}}}),
                          {{"folder", out.string()}, {"xml_sidecar", true}, {"destinations", destinations}});
  ASSERT_TRUE(saved["ok"].get<bool>()) << saved.dump();
  const json& sent = saved["value"]["sent"];
  const std::string pdf = (out / "scan.pdf").string();
  EXPECT_EQ(sent[0]["items"], json::parse(R"([{"file":")" + pdf + R"(","target":"","document_id":null}])"));
  EXPECT_EQ(sent[1]["items"][0]["target"], "Office_Laser");
  // The first "lp:" is the runner's, naming the tool that failed; the second belongs to lp's own
  // message.
  EXPECT_EQ(sent[2]["error"], "err.dest_failed:lp: lp: Error - The printer or class does not exist.");

  // The sidecar is never printed: one job per destination that took the PDF.
  const auto jobs = cups_.jobs(2);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].printer, "virt");
  EXPECT_EQ(jobs[0].copies, 1);
  EXPECT_EQ(jobs[1].printer, "Office_Laser");
  EXPECT_EQ(jobs[1].copies, 3);
  // Both queues are raw, so the spooled document must be as long as the PDF.
  for (const auto& job : jobs) EXPECT_EQ(job.document_size, fs::file_size(pdf));
}

TEST_F(Printing, WithoutLpThePrinterIsUnavailable) {
  EsclSim sim({"--feeder-pages", "1", "--no-duplex"});
  ASSERT_FALSE(sim.base().empty());
  TempFolder temp;
  // The local variable hides the fixture's method of the same name, hence "this->".
  std::vector<std::string> environment = this->environment();
  // PATH holds a folder without any lp, so the program cannot be found. That is reported as
  // unavailable, unlike an lp that ran and failed, and the save itself still succeeds.
  environment.push_back("PATH=" + temp.path.string());
  CommandRunner runner(environment);
  scan(runner, sim, 1);
  const json saved = save(runner, json::array({{{"id", 1}}}),
                          {{"folder", (temp.path / "out").string()}, {"destinations", json::array({{{"type", "printer"}}})}});
  ASSERT_TRUE(saved["ok"].get<bool>()) << saved.dump();
  EXPECT_EQ(saved["value"]["sent"][0]["error"], "err.dest_unavailable:lp");
}

}  // namespace
