// The text exports as a real word processor reads them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "output/text_export.hpp"
#include "output/xml_sidecar.hpp"

namespace fs = std::filesystem;

namespace {

// Exports pages as DOCX and RTF, has LibreOffice convert both to PDF and searches the text that
// pdftotext extracts; a second test lets xmllint judge a sidecar built from awkward strings. The
// helper returns a command's standard output, so a failed extraction shows up as missing text.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

TEST(TextExportOffice, LibreOfficeReadsDocxAndRtf) {
  char pattern[] = "/tmp/vb-office-XXXXXX";
  const fs::path dir = ::mkdtemp(pattern);
  // The empty middle page must not stop the later one from coming through, and `&`, `<` and `>`
  // break the DOCX markup unless escaped.
  const std::vector<vb::PageLines> pages{{"Grüße aus Köln", "zweite Zeile"}, {}, {"Straße & <Weg>"}};
  std::ofstream(dir / "doc.docx", std::ios::binary) << *vb::export_docx(pages);
  std::ofstream(dir / "doc_rtf.rtf", std::ios::binary) << vb::export_rtf(pages);
  // A private HOME and profile keep the conversion apart from the user's settings and from a
  // LibreOffice that is already open.
  const std::string convert = "cd '" + dir.string() + "' && HOME='" + dir.string() +
                              "' soffice -env:UserInstallation=file://" + dir.string() +
                              "/profile --headless --convert-to pdf doc.docx doc_rtf.rtf >/dev/null 2>&1";
  ASSERT_EQ(std::system(convert.c_str()), 0);
  for (const char* name : {"doc.pdf", "doc_rtf.pdf"}) {
    const std::string text = run("pdftotext '" + (dir / name).string() + "' -");
    EXPECT_NE(text.find("Grüße aus Köln"), std::string::npos) << name << text;
    EXPECT_NE(text.find("zweite Zeile"), std::string::npos) << name;
    EXPECT_NE(text.find("Straße & <Weg>"), std::string::npos) << name;
  }
  fs::remove_all(dir);
}

TEST(XmlSidecarChecker, WellFormedForUnusualText) {
  char pattern[] = "/tmp/vb-xml-XXXXXX";
  const fs::path dir = ::mkdtemp(pattern);
  // U+0001 and U+FFFF (bytes EF BF BF) are not allowed in XML 1.0 even as character references, so
  // escaping alone cannot make this text well formed.
  const auto path = vb::write_xml_sidecar(dir / "a.pdf", {"2025-03-14T09:26:53+01:00", "\x01<&>\"'\xEF\xBF\xBF", "Auto", 1, 300},
                                          {{"n\x0B", "v\r\n\t"}}, {{{"\x02x", "qr_code"}}});
  ASSERT_TRUE(path);
  EXPECT_EQ(std::system(("xmllint --noout '" + path->string() + "'").c_str()), 0);
  fs::remove_all(dir);
}

}  // namespace
