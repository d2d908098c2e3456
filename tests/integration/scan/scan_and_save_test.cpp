// A whole job as the front end runs it: scan from the simulated scanner, then
// save the pages, and check the files with independent tools.
#include <gtest/gtest.h>

#include <filesystem>

#include "integration/escl/escl_sim_process.hpp"
#include "integration/scan/command_runner.hpp"
#include "support/run_command.hpp"

namespace fs = std::filesystem;

namespace {

using nlohmann::json;
using vb::testing::run_command;

// Drives the command runner through a scan and a save and has qpdf, pdfinfo and xmllint check the
// resulting files; a second test covers a malformed request and the key order of printed answers.
// The page ids used by the save come from the scan before it, so both commands go to the same
// runner.
TEST(ScanAndSave, PagesFromTheScannerBecomeCheckedDocuments) {
  EsclSim sim({"--feeder-pages", "3", "--no-duplex"});
  ASSERT_FALSE(sim.base().empty());
  CommandRunner runner;
  const json profile{{"resolution", 150}, {"color", "RGB24"}};
  const auto scanned = runner.answer(runner.send("scan", {{"device", sim.base()}, {"profile", profile}}));
  ASSERT_TRUE(scanned);
  ASSERT_EQ((*scanned)["value"], 3) << scanned->dump();

  // A sibling of the page folder inside the runner's temporary folder, so the output is deleted
  // when the runner is destroyed.
  const fs::path out = runner.page_folder().parent_path() / "out";
  json save_profile = profile;
  save_profile["folder"] = out.string();
  save_profile["xml_sidecar"] = true;
  // Id 0 is no scanned page but a break between documents: pages 1 and 2 go into Scan_001 and page
  // 3 into Scan_002.
  const json pages = json::array({{{"id", 1}}, {{"id", 2}, {"rot", 90}}, {{"id", 0}}, {{"id", 3}}});
  const auto saved = runner.answer(runner.send(
      "save", {{"pages", pages}, {"profile", save_profile}, {"name", "Scan"}, {"stamp", "120000"}, {"device", "Sim"}}));
  ASSERT_TRUE(saved);
  ASSERT_TRUE((*saved)["ok"].get<bool>()) << saved->dump();
  const json expected_files = json::array({(out / "Scan_001.pdf").string(), (out / "Scan_001.xml").string(),
                                           (out / "Scan_002.pdf").string(), (out / "Scan_002.xml").string()});
  EXPECT_EQ((*saved)["value"]["files"], expected_files);

  for (const auto& [file, pages_in_file] : {std::pair{"Scan_001.pdf", 2}, std::pair{"Scan_002.pdf", 1}}) {
    const std::string path = (out / file).string();
    EXPECT_NE(run_command("qpdf --check '" + path + "' 2>&1").find("No syntax or stream encoding errors"), std::string::npos)
        << file;
    EXPECT_NE(run_command("pdfinfo '" + path + "'").find("Pages:           " + std::to_string(pages_in_file)),
              std::string::npos)
        << file;
  }
  EXPECT_EQ(std::system(("xmllint --noout '" + (out / "Scan_001.xml").string() + "'").c_str()), 0);
  EXPECT_NE(run_command("cat '" + (out / "Scan_001.xml").string() + "'").find("<device>Sim</device>"), std::string::npos);
}

TEST(ScanAndSave, RawRequestsKeepOrderAndRefuseRepeatedOcrKeys) {
  CommandRunner runner;
  // Written as raw text because a `json` object holds a key once, so the second `width` would be
  // lost before sending.
  const std::size_t repeated = runner.send_line(
      R"({"cmd":"save","args":{"pages":[],"profile":{},"name":"Scan","stamp":"120000",)"
      R"("ocr":[{"width":1,"height":1,"words":[],"width":2}]}})");
  const auto refused = runner.answer(repeated);
  ASSERT_TRUE(refused);
  EXPECT_EQ((*refused)["error"], "invalid args `ocr` for command `save`: duplicate field `width`");

  // Answers are printed with their documented key order (model first, then
  // sources, ..., adf_center last), not sorted.
  EsclSim sim({"--no-duplex"});
  ASSERT_FALSE(sim.base().empty());
  const std::size_t asked = runner.send("capabilities", {{"device", sim.base()}});
  ASSERT_TRUE(runner.answer(asked));
  // `answer` appends a line to `raw_lines` before it returns, so the last entry is the answer just
  // awaited. The raw text is needed because parsing into `nlohmann::json` sorts the keys.
  const std::string& line = runner.raw_lines.back();
  const auto model = line.find("\"model\""), sources = line.find("\"sources\""), center = line.find("\"adf_center\"");
  ASSERT_NE(model, std::string::npos) << line;
  EXPECT_LT(model, sources);
  EXPECT_LT(sources, center);
}

}  // namespace
