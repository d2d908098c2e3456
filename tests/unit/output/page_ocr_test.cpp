/*
 * Checks the path of recognised text from JSON to lines: read_page_ocr turns JSON into a PageOcr
 * or an exact error message, scale_word_boxes fits its boxes to another image size, and
 * group_words_into_lines and line_texts order the words for reading. The tests use literal values
 * and share no state.
 */
#include "output/page_ocr.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using vb::PageOcr;
using vb::Word;

// Dereferences without a check, so the text passed in must be valid JSON, even where the reader is
// meant to refuse it.
vb::Json parse(const char* text) { return *vb::parse_json(text); }

TEST(ReadPageOcr, ObjectAndArrayForms) {
  // Pages and words may each be an object or an array in field order, and both word forms can be
  // mixed in one list. The unknown key "conf" is skipped at both levels, and negative coordinates
  // are accepted.
  const auto page = vb::read_page_ocr(parse(R"({"width":100,"height":50.5,"conf":3,"words":[
      {"text":"a","x":1,"y":2,"w":3,"h":4,"conf":91},["b",-1,2.5,3,4]]})"));
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(page->width, 100.0f);
  EXPECT_EQ(page->height, 50.5f);
  ASSERT_EQ(page->words.size(), 2u);
  EXPECT_EQ(page->words[1].text, "b");
  EXPECT_EQ(page->words[1].x, -1.0f);
  EXPECT_TRUE(vb::read_page_ocr(parse(R"([10,20,[]])")));
}

TEST(ReadPageOcr, RefusesWhatIsNotThere) {
  // The messages are compared whole, so wording and quoting are part of what is fixed here. Array
  // forms need their exact length: a word of four elements is refused, and so is a page of two or
  // four.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"width":1,"height":1,"words":[{"text":"a","x":1,"y":2,"w":3}]})", "missing field `h`"},
      {R"({"width":1,"words":[]})", "missing field `height`"},
      {R"({"width":1,"height":1,"words":{}})", "invalid type: map, expected a sequence"},
      {R"({"width":1,"height":1,"words":[{"text":5,"x":1,"y":2,"w":3,"h":1}]})", "invalid type: integer `5`, expected a string"},
      {R"([1,2])", "invalid length 2, expected struct PageOcr with 3 elements"},
      {R"([1,2,[],4])", "invalid length 4, expected struct PageOcr with 3 elements"},
      {R"({"width":1,"height":1,"words":[["a",1,2,3]]})", "invalid length 4, expected struct Word with 5 elements"},
      {R"("x")", "invalid type: string \"x\", expected struct PageOcr"},
  };
  for (const auto& [json, message] : cases) {
    const auto page = vb::read_page_ocr(parse(json));
    ASSERT_FALSE(page) << json;
    EXPECT_EQ(page.error(), message) << json;
  }
}

TEST(ScaleWordBoxes, PerAxisFactorsAndOffset) {
  // The width factor is 200 / 100 = 2, so x is 10 * 2 + 7 = 27, while w is 30 * 2 = 60: the offset
  // moves a box but doesn't widen it. With height 0 the target height 999 has no effect.
  const PageOcr ocr{100, 0, {{"a", 10, 20, 30, 40}}};
  const auto scaled = vb::scale_word_boxes(ocr, 200, 999, 7);
  ASSERT_EQ(scaled.size(), 1u);
  EXPECT_EQ(scaled[0].x, 27.0f);
  EXPECT_EQ(scaled[0].y, 20.0f);  // height 0 scales by 1
  EXPECT_EQ(scaled[0].w, 60.0f);
  EXPECT_EQ(scaled[0].h, 40.0f);
  // A width that is not a number also scales by 1, so no NaN reaches the boxes.
  EXPECT_EQ(vb::scale_word_boxes({NAN, 10, {{"a", 1, 1, 1, 1}}}, 50, 20, 0)[0].x, 1.0f);
}

std::vector<std::string> texts_of(const std::vector<Word>& words) {
  std::vector<std::string> out;
  for (const auto& line : vb::group_words_into_lines(words)) out.push_back(vb::join_with_space(line));
  return out;
}

TEST(GroupWordsIntoLines, Rules) {
  // Out of order words on two lines; a blank word is dropped.
  EXPECT_EQ(texts_of({{"world", 50, 0, 10, 10}, {"two", 0, 30, 10, 10}, {" \t\n", 0, 0, 5, 5}, {" hello ", 0, 1, 10, 10}}),
            (std::vector<std::string>{"hello world", "two"}));
  // Centres exactly half a mean height apart: a new line (strictly less).
  EXPECT_EQ(texts_of({{"a", 0, 0, 10, 10}, {"b", 20, 5, 10, 10}}), (std::vector<std::string>{"a", "b"}));
  // A joined word moves the line's mean: the third word is compared with the
  // mean of both, not with the first word alone.
  EXPECT_EQ(texts_of({{"a", 0, 0, 10, 10}, {"b", 20, 4, 10, 10}, {"c", 40, 6, 10, 10}}),
            (std::vector<std::string>{"a b c"}));
  // The centres of "a" and "b" are 5 and 9, mean 7. "c" has its centre at 12.5, which is 5.5 away
  // and over the limit of 5; in the case above it was at 11, only 4 away.
  EXPECT_EQ(texts_of({{"a", 0, 0, 10, 10}, {"b", 20, 4, 10, 10}, {"c", 40, 7.5f, 10, 10}}),
            (std::vector<std::string>{"a b", "c"}));
  EXPECT_TRUE(texts_of({}).empty());
}

TEST(LineTexts, FrontPageLinesBeforeBackPage) {
  // The back page's word lies higher (y 0 against 50), so it would come first if the words of both
  // pages were sorted together.
  const std::vector<PageOcr> pair{{100, 100, {{"front", 0, 50, 10, 10}}}, {100, 100, {{"back", 200, 0, 10, 10}}}};
  EXPECT_EQ(vb::line_texts(pair), (std::vector<std::string>{"front", "back"}));
  EXPECT_TRUE(vb::line_texts({}).empty());
}

}  // namespace
