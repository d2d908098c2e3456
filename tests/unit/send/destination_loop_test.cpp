/*
 * Checks the loop that serves several destinations in turn and the filter that takes XML files out
 * of a file list. The loop calls back with the index of each destination and collects one report
 * for each, so a failure becomes a report and does not end the run.
 */
#include "send/destination_loop.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_folder.hpp"

namespace fs = std::filesystem;

namespace {

TEST(SkipXmlSidecars, AnyLetterCase) {
  // "/o/.xml" stays because a name that is only a leading dot and text has no extension, and
  // "a.xml.pdf" ends in ".pdf".
  EXPECT_EQ(vb::skip_xml_sidecars({"/o/Scan.pdf", "/o/Scan.xml", "/o/NOTE.XML", "/o/.xml", "/o/a.xml.pdf"}),
            (std::vector<fs::path>{"/o/Scan.pdf", "/o/.xml", "/o/a.xml.pdf"}));
}

TEST(RunDestinations, EachIsAnnouncedAndServedAndAFailureStopsNone) {
  vb::testing::TempFolder temp;
  const fs::path pdf = temp.path / "Scan.pdf", xml = temp.path / "Scan.xml";
  std::ofstream(pdf) << "pdf";
  std::ofstream(xml) << "xml";
  // The two failing destinations stand between two working ones, so the last report shows that the
  // loop went on after them.
  const std::vector<vb::Destination> destinations{vb::Folder{(temp.path / "a").string()}, vb::Folder{"   "},
                                                  vb::Smtp{}, vb::Program{"true", {}, true}};
  std::vector<std::size_t> announced;
  const auto reports = vb::run_destinations([&](std::size_t i) { announced.push_back(i); }, destinations, {pdf, xml},
                                            {{temp.path, temp.path}, "2024-03-07"});
  EXPECT_EQ(announced, (std::vector<std::size_t>{0, 1, 2, 3}));
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_TRUE(reports[0].ok);
  EXPECT_EQ(reports[0].items.size(), 2u);
  EXPECT_EQ(vb::delivery_report_json(reports[1]).dump(), R"({"ok":false,"error":"err.dest_config:path","items":[]})");
  EXPECT_EQ(reports[2].error, "err.dest_config:from");
  EXPECT_TRUE(reports[3].ok);
  // A program yields one item for each file, with the command as its target and no document id.
  EXPECT_EQ(vb::delivery_report_json(reports[3]).dump(),
            R"({"ok":true,"error":"","items":[{"file":")" + pdf.string() + R"(","target":"true","document_id":null},)"
            R"({"file":")" + xml.string() + R"(","target":"true","document_id":null}]})");
}

}  // namespace
