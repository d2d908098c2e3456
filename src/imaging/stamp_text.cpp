/*
 * Builds the stamp text for the pages of a save run. stamp_texts walks the pages in order, lets
 * the side filter pick the ones to stamp and hands each of those the next running number, from
 * which the text is joined.
 */
#include "imaging/stamp_text.hpp"

#include <algorithm>
#include <limits>

#include "core/white_space.hpp"
#include "core/code_points.hpp"

namespace vb {
namespace {

// u64 arithmetic that stops at the maximum instead of wrapping.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  // Dividing first detects the overflow before it can wrap; the test for zero guards that
  // division.
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) return std::numeric_limits<std::uint64_t>::max();
  return a * b;
}

// No u64 has more digits than this, so wider padding would be pointless.
constexpr std::uint32_t max_counter_digits = 20;

std::string counter_text(const StampWording& stamp, std::uint64_t n) {
  // Start 5, step 10 and n = 2 give 25, padded to "0025" with four digits. Longer numbers are
  // never cut.
  const std::uint64_t value = saturating_add(stamp.counter_start, saturating_mul(n, stamp.counter_step));
  std::string digits = std::to_string(value);
  const std::size_t width = std::min(stamp.counter_digits, max_counter_digits);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

}  // namespace

std::string stamp_datetime(const LocalTime& time, std::string_view pattern, std::string_view fallback) {
  if (auto formatted = format_date_time(pattern, time)) return *std::move(formatted);
  return format_date_time(fallback, time).value_or(std::string());
}

bool stamp_side_filter(StampSides sides, bool two_sided, std::size_t index) {
  // In a two-sided run the odd indexes are backs; in a one-sided run no page is, so
  // StampSides::back then stamps nothing.
  const bool back_page = two_sided && index % 2 == 1;
  switch (sides) {
    case StampSides::front: return !back_page;
    case StampSides::back: return back_page;
    case StampSides::both: break;
  }
  return true;
}

namespace stamp {

std::string text(const StampWording& stamp, const LocalTime& time, std::uint64_t n) {
  std::string result;
  // Tracks whether a part was joined, not whether the result is empty: a date that formats to
  // nothing still puts a space before the next part.
  bool first = true;
  const auto join = [&](std::string_view part) {
    if (!first) result += ' ';
    result += part;
    first = false;
  };
  if (const std::string_view free_text = trim_white_space(stamp.text); !free_text.empty()) join(free_text);
  if (stamp.date) join(stamp_datetime(time, stamp.date_format, "%d.%m.%Y"));
  if (stamp.time) join(stamp_datetime(time, stamp.time_format, "%H:%M"));
  if (stamp.counter) join(counter_text(stamp, n));
  return result;
}

}  // namespace stamp

std::vector<std::optional<std::string>> stamp_texts(const StampWording& stamp, const LocalTime& time,
                                                    std::size_t page_count, bool two_sided) {
  std::vector<std::optional<std::string>> texts(page_count);
  std::uint64_t stamped = 0;
  for (std::size_t index = 0; index < page_count; ++index) {
    if (!stamp_side_filter(stamp.sides, two_sided, index)) continue;
    // The number advances only on stamped pages: with backs only, pages 1 and 3 get n = 0 and 1.
    texts[index] = stamp::text(stamp, time, stamped++);
  }
  return texts;
}

}  // namespace vb
