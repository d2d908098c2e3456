/*
 * Checks the XML file written next to a scan, from the escaping of single characters up to the
 * complete document. The content test compares the whole text, so element order and indentation
 * are fixed too.
 */
#include "output/xml_sidecar.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "output/xml_escape.hpp"

namespace fs = std::filesystem;

namespace {

TEST(XmlEscape, Table) {
  EXPECT_EQ(vb::xml_escape("a<b & \"c\" 'd'>"), "a&lt;b &amp; &quot;c&quot; &apos;d&apos;&gt;");
  // Control characters that XML 1.0 forbids disappear; tab, line feed and carriage return stay.
  // The literal is split because "\x0Be" would be read as one longer hex escape.
  EXPECT_EQ(vb::xml_escape("t\tl\nr\rv\x0B" "e\x01"), "t\tl\nr\rve");
  EXPECT_EQ(vb::xml_escape("x\xEF\xBF\xBEy\xEF\xBF\xBFz\xEF\xBF\xBD"), "xyz\xEF\xBF\xBD");
}

TEST(XmlSidecar, PathRule) {
  EXPECT_EQ(vb::sidecar_path("/o/Scan_001.pdf"), fs::path("/o/Scan_001.xml"));
  // Just the last extension is replaced, so "a.b" survives.
  EXPECT_EQ(vb::sidecar_path("/o/a.b.tif"), fs::path("/o/a.b.xml"));
  EXPECT_EQ(vb::sidecar_path("/o/Scan"), fs::path("/o/Scan.xml"));
}

TEST(XmlSidecar, ContentAndReplacement) {
  char pattern[] = "/tmp/vb-sidecar-XXXXXX";
  const fs::path dir = ::mkdtemp(pattern);
  const fs::path output = dir / "a.pdf";
  // The leftover file must be replaced, not appended to.
  std::ofstream(dir / "a.xml") << "old content that is longer than nothing";
  const vb::SidecarFacts facts{"2025-03-14T09:26:53+01:00", "HP & Co (USB)", "Auto", 2, 300};
  // A field with a blank name is dropped, and " Kunde " loses its spaces. Barcode lists are per
  // page and numbered from 1, so the empty second list makes the next ones page 3. The <pages>
  // value comes from the facts, not from these lists.
  const auto path = vb::write_xml_sidecar(output, facts, {{"  ", "x"}, {" Kunde ", "a<b & \"c\""}},
                                          {{{"INV-1", "qr_code"}}, {}, {{"X", "code_128"}, {"Y", "ean_13"}}});
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, dir / "a.xml");
  std::ifstream in(*path);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<scan>\n"
            "  <file>a.pdf</file>\n"
            "  <date>2025-03-14T09:26:53+01:00</date>\n"
            "  <device>HP &amp; Co (USB)</device>\n"
            "  <resolution>300</resolution>\n"
            "  <pages>2</pages>\n"
            "  <color_mode>Auto</color_mode>\n"
            "  <fields>\n"
            "    <field name=\"Kunde\">a&lt;b &amp; &quot;c&quot;</field>\n"
            "  </fields>\n"
            "  <barcodes>\n"
            "    <barcode page=\"1\" format=\"qr_code\">INV-1</barcode>\n"
            "    <barcode page=\"3\" format=\"code_128\">X</barcode>\n"
            "    <barcode page=\"3\" format=\"ean_13\">Y</barcode>\n"
            "  </barcodes>\n"
            "</scan>\n");
  // a.pdf was never created, so the one entry is the sidecar.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  fs::remove_all(dir);
}

// The offset depends on the machine's time zone, so only the shape is checked: 19 characters of
// date and time plus six such as +01:00. UTC may not be shortened to "Z".
TEST(XmlSidecar, DateHasNumericOffset) {
  const std::string date = vb::rfc3339_local(1741940813);
  ASSERT_EQ(date.size(), 25u) << date;
  EXPECT_TRUE(date[19] == '+' || date[19] == '-');
  EXPECT_EQ(date[22], ':');
}

}  // namespace
