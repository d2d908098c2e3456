#pragma once
// Recognised words as the front end sends them with a save, and their layout
// into text lines for the PDF text layer and the text exports.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace vb {

struct Word {
  std::string text;
  float x = 0;
  float y = 0;
  float w = 0;
  float h = 0;
};

struct PageOcr {
  float width = 0;
  float height = 0;
  std::vector<Word> words;
};

using TextLine = std::vector<const Word*>;

Result<Word> read_word(const Json& value);
Result<PageOcr> read_page_ocr(const Json& value);
Result<std::vector<Word>> read_word_list(const Json& value);

std::vector<Word> scale_word_boxes(const PageOcr& ocr, float target_w, float target_h, float x_offset);
// Lines from top to bottom, each from left to right; the lines point into `words`.
std::vector<TextLine> group_words_into_lines(const std::vector<Word>& words);
std::string join_with_space(const TextLine& line);
// Every line text of every PageOcr of one output page, in order.
std::vector<std::string> line_texts(const std::vector<PageOcr>& page);

}  // namespace vb
