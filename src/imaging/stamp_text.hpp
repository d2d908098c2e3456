#pragma once
// What a page stamp says and which pages carry one. The save run calls
// stamp_texts once for all its pages, so the running number continues from one
// document to the next.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date_format.hpp"
#include "core/image_choices.hpp"

namespace vb {

// The stamp settings that decide the text and the stamped pages.
struct StampWording {
  std::string text;
  bool date = true;
  std::string date_format = "%d.%m.%Y";
  bool time = false;
  std::string time_format = "%H:%M";
  bool counter = false;
  std::uint64_t counter_start = 1;
  std::uint64_t counter_step = 1;
  std::uint32_t counter_digits = 4;
  StampSides sides = StampSides::both;
};

// `time` formatted with `pattern`, or with `fallback` when `pattern` is not a
// valid pattern.
std::string stamp_datetime(const LocalTime& time, std::string_view pattern, std::string_view fallback);

// Whether the page at `index` (0-based in the save run) gets a stamp.
bool stamp_side_filter(StampSides sides, bool two_sided, std::size_t index);

namespace stamp {
// The text of the n-th stamped page (n counted from 0).
std::string text(const StampWording& stamp, const LocalTime& time, std::uint64_t n);
}  // namespace stamp

// One entry per page: the stamp text, or nothing for a page without a stamp.
std::vector<std::optional<std::string>> stamp_texts(const StampWording& stamp, const LocalTime& time,
                                                    std::size_t page_count, bool two_sided);

}  // namespace vb
