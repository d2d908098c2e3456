#pragma once
// strftime-style formatting of a local date and time with C-locale names.
// Validity is decided here, not by the C library: glibc's strftime prints
// unknown conversions verbatim, so it cannot tell a user's typo from a pattern.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vb {

// One local date and time with its offset from UTC.
struct LocalTime {
  std::int32_t year = 1970;
  std::uint8_t month = 1;   // 1..12
  std::uint8_t day = 1;     // 1..31
  std::uint8_t hour = 0;    // 0..23
  std::uint8_t minute = 0;  // 0..59
  std::uint8_t second = 0;  // 0..60 (a leap second stays as the clock gave it)
  std::int32_t utc_offset_seconds = 0;
  std::string zone;         // abbreviation such as "CET"; empty when unknown
};

// The wall-clock time of `when` in the process's local time zone.
LocalTime local_time_at(std::chrono::system_clock::time_point when);

// The time formatted with `pattern`, or nothing when the pattern holds an
// unknown or incomplete conversion. Conversions: the POSIX set (a A b B c C d D
// e F g G h H I j m M n p r R S t T u U V w W x X y Y z Z %, with the E and O
// modifiers, which change nothing in the C locale) and k l P s; each may carry
// one flag: '-' no padding, '_' pad with spaces, '0' pad with zeros.
std::optional<std::string> format_date_time(std::string_view pattern, const LocalTime& time);

}  // namespace vb
