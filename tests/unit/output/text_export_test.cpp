/*
 * Compares exported text, RTF and DOCX with exact expected strings, so any change in the output
 * shows up here. Text and RTF come back as strings and are compared directly. DOCX is a zip
 * archive, so its entries are unpacked with unzip and its listing is read through zipinfo; both
 * tools must be installed.
 */
#include "output/text_export.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

const std::string rtf_header = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fswiss Helvetica;}}\\f0\\fs22\n";

// Page separators stand between pages, not after them, so three pages give two form feeds and two
// \page lines. The empty page leaves them side by side, and a single empty page yields no
// separator.
TEST(TextExports, PagesWithAnEmptyMiddlePage) {
  const std::vector<vb::PageLines> pages{{"a b", "c"}, {}, {"d"}};
  EXPECT_EQ(vb::export_text(pages), "a b\nc\n\f\fd\n");
  EXPECT_EQ(rtf_header.size(), 75u);
  EXPECT_EQ(vb::export_rtf(pages), rtf_header + "a b\\par\nc\\par\n\\page\n\\page\nd\\par\n}\n");
  EXPECT_EQ(vb::export_text({{}}), "");
  EXPECT_EQ(vb::export_rtf({{}}), rtf_header + "}\n");
}

TEST(TextExports, RtfCharacterEncoding) {
  const std::pair<std::string, std::string> cases[] = {
      {"{a\\b}", "\\{a\\\\b\\}"},
      {"\xC3\xA4", "\\u228?"},
      {"\xE2\x82\xAC", "\\u8364?"},
      {"\xEF\xBF\xBD", "\\u-3?"},
      {"\t", "\\u9?"},
      {"\xF0\x9F\x98\x80", "\\u-10179?\\u-8704?"},
      {"\x7F", "\\u127?"},
  };
  for (const auto& [line, encoded] : cases) {
    EXPECT_EQ(vb::export_rtf({{line}}), rtf_header + encoded + "\\par\n}\n") << line;
  }
}

std::string unzip_entry(const std::string& archive, const char* entry) {
  // mkdtemp writes the final name into this buffer, so it cannot be a string constant.
  char pattern[] = "/tmp/vb-docx-XXXXXX";
  const std::filesystem::path dir = ::mkdtemp(pattern);
  // The unnamed stream closes at the end of this statement, so the archive is complete on disk
  // before unzip starts.
  std::ofstream(dir / "a.docx", std::ios::binary) << archive;
  std::string pattern_text;  // unzip reads entry names as wildcard patterns
  for (const char* c = entry; *c; ++c) {
    // Without the backslashes, "[Content_Types]" would be a set matching a single character.
    if (*c == '[' || *c == ']') pattern_text += '\\';
    pattern_text += *c;
  }
  const std::string command = "unzip -p '" + (dir / "a.docx").string() + "' '" + pattern_text + "'";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
  }
  std::filesystem::remove_all(dir);
  return out;
}

TEST(TextExports, DocxIsDeterministicAndReadable) {
  // U+0001 and U+FFFE are not allowed in XML 1.0 and must vanish, so "x", U+0001, "y" becomes
  // "xy". The tab stays.
  const std::vector<vb::PageLines> pages{{"a<b & \"c\"\tx\x01y\xEF\xBF\xBE"}, {}, {"d", "\xF0\x9F\x98\x80"}};
  const auto first = vb::export_docx(pages);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, *vb::export_docx(pages));
  EXPECT_EQ(unzip_entry(*first, "[Content_Types].xml").size(), 430u);
  EXPECT_EQ(unzip_entry(*first, "_rels/.rels").size(), 298u);
  const std::string document = unzip_entry(*first, "word/document.xml");
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
  ASSERT_EQ(head.size(), 147u);
  const std::string run = "<w:r><w:t xml:space=\"preserve\">";
  // The break opens the first paragraph of each page after the first; an empty page becomes a
  // paragraph with nothing but the break.
  const std::string brk = "<w:r><w:br w:type=\"page\"/></w:r>";
  // Measured in twentieths of a point: 11906 by 16838 is A4, and 1134 is a margin of 2 cm.
  const std::string tail = "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1134\" w:right=\"1134\" w:bottom=\"1134\" w:left=\"1134\" w:header=\"709\" w:footer=\"709\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>";
  ASSERT_EQ(tail.size(), 187u);
  EXPECT_EQ(document, head + "<w:p>" + run + "a&lt;b &amp; \"c\"\txy</w:t></w:r></w:p>" + "<w:p>" + brk + "</w:p>" + "<w:p>" +
                          brk + run + "d</w:t></w:r></w:p><w:p>" + run + "\xF0\x9F\x98\x80</w:t></w:r></w:p>" + tail);
  EXPECT_EQ(unzip_entry(*vb::export_docx({{}}), "word/document.xml"), head + "<w:p></w:p>" + tail);
  // The archive's entries are in order and dated 1980-01-01 00:00.
  char pattern[] = "/tmp/vb-zipinfo-XXXXXX";
  const std::filesystem::path dir = ::mkdtemp(pattern);
  std::ofstream(dir / "a.docx", std::ios::binary) << *first;
  std::string listing;
  if (FILE* pipe = ::popen(("zipinfo -T '" + (dir / "a.docx").string() + "'").c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) listing.append(buffer, n);
    ::pclose(pipe);
  }
  std::filesystem::remove_all(dir);
  const auto types = listing.find("[Content_Types].xml"), rels = listing.find("_rels/.rels"), doc = listing.find("word/document.xml");
  EXPECT_LT(types, rels);
  EXPECT_LT(rels, doc);
  // Needed on its own: a missing document entry gives npos, which would still pass the "less than"
  // check above.
  EXPECT_NE(doc, std::string::npos);
  EXPECT_NE(listing.find("19800101.000000"), std::string::npos) << listing;
  // zipinfo's mark for an entry compressed with normal deflate.
  EXPECT_NE(listing.find("defN"), std::string::npos) << listing;
}

}  // namespace
