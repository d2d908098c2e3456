/*
 * Checks the wording printed on scanned pages at two levels. stamp::text builds the string for one
 * zero-based count, and stamp_texts builds the list for a whole document, with nullopt for a page
 * that the side choice leaves unstamped. The expected strings rest on a fixed time and on the
 * defaults of StampWording.
 */
#include <gtest/gtest.h>

#include <limits>

#include "imaging/stamp_text.hpp"
#include "settings/profile_choices.hpp"

namespace vb {
namespace {

// Day and month differ and have one digit each, so swapped fields or missing zero padding would
// show in "05.03.2024".
LocalTime sample_time() {
  LocalTime time;
  time.year = 2024, time.month = 3, time.day = 5, time.hour = 14, time.minute = 30;
  return time;
}

using Texts = std::vector<std::optional<std::string>>;

StampWording counter_only(std::uint64_t start, std::uint64_t step, std::uint32_t digits) {
  StampWording stamp;
  stamp.date = false;
  stamp.counter = true;
  stamp.counter_start = start;
  stamp.counter_step = step;
  stamp.counter_digits = digits;
  return stamp;
}

TEST(StampTexts, DefaultsPrintTheDateOnEveryPage) {
  EXPECT_EQ(stamp_texts(StampWording{}, sample_time(), 3, false), (Texts{"05.03.2024", "05.03.2024", "05.03.2024"}));
}

// Pages count from 0, so on two-sided scans the even ones are fronts. On one-sided scans every
// page is a front and "back" stamps none. "Back" falls back to both sides.
TEST(StampTexts, SideFilterTable) {
  struct Case {
    const char* sides;
    bool two_sided;
    std::vector<bool> stamped;
  };
  const Case cases[] = {
      {"front", false, {true, true, true, true}},  {"front", true, {true, false, true, false}},
      {"back", false, {false, false, false, false}}, {"back", true, {false, true, false, true}},
      {"both", true, {true, true, true, true}},    {"Back", true, {true, true, true, true}},
  };
  for (const auto& c : cases) {
    for (std::size_t i = 0; i < c.stamped.size(); ++i)
      EXPECT_EQ(stamp_side_filter(decode_choice<StampSides>(c.sides), c.two_sided, i), c.stamped[i]) << c.sides << " " << c.two_sided << " " << i;
  }
}

// Pages 1 and 3 get 0001 and 0002; counting by page position would give 0002 and 0004.
TEST(StampTexts, CounterCountsOnlyStampedPages) {
  StampWording stamp = counter_only(1, 1, 4);
  stamp.sides = StampSides::back;
  EXPECT_EQ(stamp_texts(stamp, sample_time(), 4, true), (Texts{std::nullopt, "0001", std::nullopt, "0002"}));
  stamp.date = true;
  EXPECT_EQ(stamp_texts(stamp, sample_time(), 2, true), (Texts{std::nullopt, "05.03.2024 0001"}));
}

// The value is start + count × step. Padding stops at 20 digits, the length of the largest 64-bit
// number, and never shortens a longer value.
TEST(StampTexts, CounterArithmetic) {
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(stamp_texts(counter_only(5, 10, 0), sample_time(), 3, false), (Texts{"5", "15", "25"}));
  EXPECT_EQ(stamp::text(counter_only(7, 1, 30), sample_time(), 0), "00000000000000000007");
  EXPECT_EQ(stamp::text(counter_only(123456, 1, 2), sample_time(), 0), "123456");
  // Product and sum stop at the maximum instead of wrapping.
  EXPECT_EQ(stamp::text(counter_only(max, 1, 0), sample_time(), 5), "18446744073709551615");
  EXPECT_EQ(stamp::text(counter_only(2, max / 2, 0), sample_time(), 3), "18446744073709551615");
  // This sum lands exactly on the maximum without overflowing.
  EXPECT_EQ(stamp::text(counter_only(max - 1, 1, 0), sample_time(), 1), "18446744073709551615");
}

TEST(StampTexts, PartsAreJoinedWithSingleSpaces) {
  StampWording stamp;
  stamp.text = " \t Eingang\u3000 ";
  stamp.date = false;
  EXPECT_EQ(stamp::text(stamp, sample_time(), 0), "Eingang");
  stamp.date = true;
  stamp.time = true;
  stamp.counter = true;
  EXPECT_EQ(stamp::text(stamp, sample_time(), 2), "Eingang 05.03.2024 14:30 0003");
  // Text of blanks only is left out altogether, so the single leading space below comes from the
  // empty date.
  stamp.text = "   ";
  stamp.date_format = "";
  // An empty date part is still joined.
  EXPECT_EQ(stamp::text(stamp, sample_time(), 0), " 14:30 0001");
  stamp.date = stamp.time = stamp.counter = false;
  EXPECT_EQ(stamp::text(stamp, sample_time(), 0), "");
  stamp.date = true;
  // The lone percent sign at the end prints nothing.
  stamp.date_format = "%d.%m.%Y%";
  EXPECT_EQ(stamp::text(stamp, sample_time(), 0), "05.03.2024");
}

}  // namespace
}  // namespace vb
