#pragma once
// Documents that hold only the recognised text of their pages. Each page is its
// list of line texts.
#include <string>
#include <vector>

#include "core/result.hpp"

namespace vb {

using PageLines = std::vector<std::string>;

std::string page_text_lines(const PageLines& page);
std::string export_text(const std::vector<PageLines>& pages);
std::string export_rtf(const std::vector<PageLines>& pages);
Result<std::string> export_docx(const std::vector<PageLines>& pages);

}  // namespace vb
