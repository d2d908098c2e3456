/*
 * Turns pages of recognised lines into plain text, RTF or DOCX, built entirely in memory. The
 * plain-text route copies lines as they are, while RTF and DOCX pass every line through their own
 * escaper, which reads it one scalar value at a time with next_scalar. An empty page still counts
 * in all three formats, so page breaks stay in step with the pages given. Only the DOCX route
 * returns a Result, because its three XML parts go through write_zip at the end.
 */
#include "output/text_export.hpp"

#include <cstdint>

#include "core/utf8.hpp"
#include "output/zip_writer.hpp"

namespace vb {
namespace {

constexpr std::string_view xml_declaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

// Decodes one scalar value at text[i] and advances i.
std::uint32_t next_scalar(const std::string& text, std::size_t& i) {
  // The escapers' loops move forward only by this length, so they rely on it being at least 1 for
  // malformed bytes too.
  const Utf8Decoded decoded = decode_utf8(text, i);
  i += decoded.length;
  return decoded.code_point;
}

void append_rtf_unit(std::string& out, std::uint32_t unit) {
  const int value = unit >= 0x8000 ? static_cast<int>(unit) - 65536 : static_cast<int>(unit);
  out += "\\u" + std::to_string(value) + "?";
}

void append_rtf_line(std::string& out, const std::string& line) {
  for (std::size_t i = 0; i < line.size();) {
    const std::uint32_t c = next_scalar(line, i);
    if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c <= 0x7E) {
      out += static_cast<char>(c);
    } else {
      const Utf16Units units = utf16_units(c);
      for (std::size_t k = 0; k < units.count; ++k) append_rtf_unit(out, units.units[k]);
    }
  }
}

// Text-run escaping: markup characters escaped, the tab kept, other controls
// dropped, and U+FFFE/U+FFFF dropped as they may not appear in XML at all.
void append_docx_text(std::string& out, const std::string& line) {
  for (std::size_t i = 0; i < line.size();) {
    // Kept so that an ordinary character is copied as its original bytes instead of being encoded
    // again.
    const std::size_t start = i;
    const std::uint32_t c = next_scalar(line, i);
    // Quotes are not escaped, so the result suits element content but not attribute values.
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c < 0x20 && c != '\t') continue;
    else if (c == 0xFFFE || c == 0xFFFF) continue;
    else out.append(line, start, i - start);
  }
}

}  // namespace

std::string page_text_lines(const PageLines& page) {
  std::string text;
  for (const std::string& line : page) text += line + "\n";
  return text;
}

std::string export_text(const std::vector<PageLines>& pages) {
  std::string text;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // Separates pages and does not end them: {"a"} and {"b"} give "a\n\fb\n".
    if (i > 0) text += '\f';
    text += page_text_lines(pages[i]);
  }
  return text;
}

std::string export_rtf(const std::vector<PageLines>& pages) {
  // The outer brace opened here is closed after the last page. \fs counts half-points, so 22 is 11
  // pt.
  std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fswiss Helvetica;}}\\f0\\fs22\n";
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (i > 0) rtf += "\\page\n";
    for (const std::string& line : pages[i]) {
      append_rtf_line(rtf, line);
      rtf += "\\par\n";
    }
  }
  rtf += "}\n";
  return rtf;
}

Result<std::string> export_docx(const std::vector<PageLines>& pages) {
  std::string document(xml_declaration);
  document +=
      "\n<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const std::string_view page_break = i > 0 ? R"(<w:r><w:br w:type="page"/></w:r>)" : "";
    // A page without lines still gets one paragraph, as the break needs one to sit in.
    if (pages[i].empty()) {
      document.append("<w:p>").append(page_break).append("</w:p>");
      continue;
    }
    for (std::size_t k = 0; k < pages[i].size(); ++k) {
      document += "<w:p>";
      // The break shares the first line's paragraph, so no blank paragraph appears at the top of
      // the page.
      if (k == 0) document += page_break;
      document += R"(<w:r><w:t xml:space="preserve">)";
      append_docx_text(document, pages[i][k]);
      document += "</w:t></w:r></w:p>";
    }
  }
  // The section properties must be the last child of the body. Sizes are twentieths of a point: an
  // A4 page with margins of about 20 mm.
  document +=
      R"(<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1134" w:right="1134" w:bottom="1134" w:left="1134" w:header="709" w:footer="709" w:gutter="0"/></w:sectPr></w:body></w:document>)";

  std::string content_types(xml_declaration);
  content_types +=
      "\n<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/word/document.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
      "</Types>";
  std::string relationships(xml_declaration);
  relationships +=
      "\n<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
      "Target=\"word/document.xml\"/></Relationships>";
  return write_zip({{"[Content_Types].xml", content_types}, {"_rels/.rels", relationships}, {"word/document.xml", document}}, 6);
}

}  // namespace vb
