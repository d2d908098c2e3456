/*
 * Reads recognised words from JSON and arranges them for output. Both readers accept an object
 * with named keys or an array with fixed positions, reduce either form to the same value pointers,
 * and stop at the first failure. scale_word_boxes fits the boxes to another image size, while
 * line_texts groups words into lines and joins them as plain text. A TextLine holds pointers into
 * the words it was built from, so that vector must outlive it and stay unchanged.
 */
#include "output/page_ocr.hpp"

#include <algorithm>
#include <compare>

#include "core/white_space.hpp"
#include "core/json_read.hpp"
#include "core/code_points.hpp"

namespace vb {
namespace {

using json_read::length_message;
using json_read::missing_field;
using json_read::type_message;

// `value` points into the parsed JSON, so a slot must not outlive the document it was filled from.
struct FieldSlot {
  std::string_view key;
  const Json* value = nullptr;
};

// Object form: every listed key is required, other keys are skipped.
Status collect(const Json& object, std::span<FieldSlot> slots) {
  // The order of the slots decides which missing key is reported when several are absent.
  for (FieldSlot& slot : slots) {
    const auto it = object.find(slot.key);
    if (it == object.end()) return fail(missing_field(slot.key));
    slot.value = &*it;
  }
  return {};
}

// Too many elements fail as well as too few, unlike the object form, where extra keys are ignored.
Status exact_length(const Json& array, std::size_t wanted, std::string_view record) {
  if (array.size() == wanted) return {};
  return fail(length_message(array.size(), "struct " + std::string(record) + " with " + std::to_string(wanted) + " elements"));
}

// Expects five non-null pointers in the order text, x, y, w, h, which is also the order of the
// array form.
Result<Word> word_from(std::span<const Json* const> values) {
  Word word;
  word.text = VB_TRY(json_read::read<std::string>(*values[0]));
  word.x = VB_TRY(json_read::read<float>(*values[1]));
  word.y = VB_TRY(json_read::read<float>(*values[2]));
  word.w = VB_TRY(json_read::read<float>(*values[3]));
  word.h = VB_TRY(json_read::read<float>(*values[4]));
  return word;
}

// std::strong_order ranks NaN as well. With a plain < a NaN could break the strict weak ordering
// that the sorts require. It also puts -0 before +0.
bool float_less(float a, float b) { return std::strong_order(a, b) < 0; }


}  // namespace

Result<Word> read_word(const Json& value) {
  std::array<const Json*, 5> values{};
  if (value.is_object()) {
    std::array<FieldSlot, 5> slots{{{"text"}, {"x"}, {"y"}, {"w"}, {"h"}}};
    // Keys are reported in the order a reader meets them: byte order.
    std::array<FieldSlot, 5> sorted = slots;
    // Gives h, text, w, x, y, so an empty object reports "h" as missing.
    std::sort(sorted.begin(), sorted.end(), [](const FieldSlot& a, const FieldSlot& b) { return a.key < b.key; });
    VB_TRY(collect(value, sorted));
    for (std::size_t i = 0; i < slots.size(); ++i) {
      // Puts the values back into field order for word_from. The search cannot miss, because
      // `sorted` is a copy of `slots` with the same keys.
      values[i] = std::find_if(sorted.begin(), sorted.end(), [&](const FieldSlot& s) { return s.key == slots[i].key; })->value;
    }
  } else if (value.is_array()) {
    VB_TRY(exact_length(value, 5, "Word"));
    for (std::size_t i = 0; i < 5; ++i) values[i] = &value[i];
  } else {
    return fail(type_message(value, "struct Word"));
  }
  return word_from(values);
}

Result<std::vector<Word>> read_word_list(const Json& value) {
  if (!value.is_array()) return fail(type_message(value, "a sequence"));
  std::vector<Word> words;
  words.reserve(value.size());
  for (const Json& element : value) words.push_back(VB_TRY(read_word(element)));
  return words;
}

Result<PageOcr> read_page_ocr(const Json& value) {
  const Json* width = nullptr;
  const Json* height = nullptr;
  const Json* words = nullptr;
  if (value.is_object()) {
    // Already in byte order, so no sort is needed; the indexes below depend on this order.
    std::array<FieldSlot, 3> slots{{{"height"}, {"width"}, {"words"}}};
    VB_TRY(collect(value, slots));
    height = slots[0].value;
    width = slots[1].value;
    words = slots[2].value;
  } else if (value.is_array()) {
    VB_TRY(exact_length(value, 3, "PageOcr"));
    width = &value[0];
    height = &value[1];
    words = &value[2];
  } else {
    return fail(type_message(value, "struct PageOcr"));
  }
  PageOcr page;
  // The object form meets its keys in byte order (height, width, words), the
  // array form in position order; the first failure met is the one reported.
  if (value.is_object()) {
    page.height = VB_TRY(json_read::read<float>(*height));
    page.width = VB_TRY(json_read::read<float>(*width));
  } else {
    page.width = VB_TRY(json_read::read<float>(*width));
    page.height = VB_TRY(json_read::read<float>(*height));
  }
  page.words = VB_TRY(read_word_list(*words));
  return page;
}

// Offsets move x but not the width. With an OCR width of 1000, target_w 500 and x_offset 500, a
// word at x 200 with width 40 comes out at x 600 with width 20.
std::vector<Word> scale_word_boxes(const PageOcr& ocr, float target_w, float target_h, float x_offset) {
  // `width > 0` is false for NaN too, which then scales by 1.
  const float sx = ocr.width > 0 ? target_w / ocr.width : 1.0f;
  const float sy = ocr.height > 0 ? target_h / ocr.height : 1.0f;
  std::vector<Word> scaled;
  scaled.reserve(ocr.words.size());
  for (const Word& word : ocr.words) {
    scaled.push_back({word.text, word.x * sx + x_offset, word.y * sy, word.w * sx, word.h * sy});
  }
  return scaled;
}

// Places words from top to bottom by vertical centre, gathers neighbours into lines, then orders
// each line from left to right. Equal centres or equal x keep the input order, as both sorts are
// stable.
std::vector<TextLine> group_words_into_lines(const std::vector<Word>& words) {
  struct Placed {
    const Word* word;
    float centre;
  };
  std::vector<Placed> placed;
  for (const Word& word : words) {
    // Words of nothing but white space are left out, so they neither form lines nor shift a line's
    // mean centre.
    if (!trim_white_space(word.text).empty()) placed.push_back({&word, word.y + 0.5f * word.h});
  }
  std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return float_less(a.centre, b.centre); });

  std::vector<std::vector<Placed>> lines;
  for (const Placed& candidate : placed) {
    if (!lines.empty()) {
      // Comparing with the last line is enough, since the centres arrive in ascending order.
      const std::vector<Placed>& line = lines.back();
      const float count = static_cast<float>(line.size());
      float mean_c = 0, mean_h = 0;
      for (const Placed& p : line) {
        mean_c += p.centre / count;
        mean_h += p.word->h / count;
      }
      // The limit is half the line's mean height, and the mean moves as words join. With heights
      // of 10, centres 10 and 14 share a line (4 < 5); its mean is then 12, so a centre of 18
      // starts a new one (6 >= 5). Words of zero height do not join each other, because 0 < 0 is
      // false.
      if (std::abs(candidate.centre - mean_c) < 0.5f * mean_h) {
        lines.back().push_back(candidate);
        continue;
      }
    }
    lines.push_back({candidate});
  }

  std::vector<TextLine> result;
  result.reserve(lines.size());
  for (std::vector<Placed>& line : lines) {
    std::stable_sort(line.begin(), line.end(), [](const Placed& a, const Placed& b) { return float_less(a.word->x, b.word->x); });
    TextLine text_line;
    for (const Placed& p : line) text_line.push_back(p.word);
    result.push_back(std::move(text_line));
  }
  return result;
}

std::string join_with_space(const TextLine& line) {
  std::string text;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (i > 0) text += ' ';
    // Trimming here keeps the gap between two words at the one space added above.
    text += trim_white_space(line[i]->text);
  }
  return text;
}

std::vector<std::string> line_texts(const std::vector<PageOcr>& page) {
  std::vector<std::string> texts;
  for (const PageOcr& ocr : page) {
    // Each result is grouped on its own, so lines of a pair's front and back at the same height
    // are not merged; the front's come first.
    for (const TextLine& line : group_words_into_lines(ocr.words)) texts.push_back(join_with_space(line));
  }
  return texts;
}

}  // namespace vb
