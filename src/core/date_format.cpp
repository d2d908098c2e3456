/*
 * Expands strftime-like patterns against a local time already split into fields, with fixed
 * English names whatever the locale. A formatter works out the day number once, and weekdays, week
 * numbers and the epoch value derive from it. Its run loop copies plain text and hands each
 * conversion letter to convert, which tries the numeric table, then the composite patterns, which
 * go back through run, and last the names and literals. An unknown letter or a cut-off conversion
 * makes the whole call yield no text.
 */
#include "core/date_format.hpp"

#include <array>
#include <ctime>

namespace vb {
namespace {

// Indexed by weekday_of, so Sunday has to stay first.
constexpr std::array<std::string_view, 7> weekday_names = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                                            "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> month_names = {"January", "February", "March",     "April",
                                                          "May",     "June",     "July",      "August",
                                                          "September", "October", "November", "December"};

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
  // Years are counted from March, which puts the leap day at the very end: January and February
  // belong to the year before.
  year -= month <= 2;
  // Division truncates toward zero, so negative years are shifted to round down: year -1 falls in
  // era -1, not 0.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  // With March as month 0, (153 * m + 2) / 5 gives the days before month m. For 1970-01-01 the
  // year is 1969, era 4, year of era 369 and day of year 306, so day_of_era is 135080 and the
  // result 584388 + 135080 - 719468 = 0.
  const unsigned day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

// Rounds down where "/" truncates: floor_div(-1, 7) is -1 and floor_mod(-1, 7) is 6, so days
// before 1970 still get a weekday from 0 to 6.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
std::int64_t floor_mod(std::int64_t a, std::int64_t b) { return a - floor_div(a, b) * b; }

// 0 = Sunday.
int weekday_of(std::int64_t days) { return static_cast<int>(floor_mod(days + 4, 7)); }

// The year travels with the week because around New Year it can differ from the calendar year.
struct IsoWeek {
  std::int64_t year;
  int week;
};

IsoWeek iso_week_of(std::int64_t year, std::int64_t days) {
  // The ISO year of a day is the year of the Thursday of its week.
  const int monday_based = (weekday_of(days) + 6) % 7;
  // Friday 2021-01-01 has monday_based 4, so its Thursday is 2020-12-31: day 365 of 2020 counted
  // from 0, giving ISO year 2020 and week 365 / 7 + 1 = 53.
  const std::int64_t thursday = days - monday_based + 3;
  std::int64_t iso_year = year;
  if (thursday < days_from_civil(year, 1, 1)) iso_year = year - 1;
  else if (thursday >= days_from_civil(year + 1, 1, 1)) iso_year = year + 1;
  const std::int64_t week = (thursday - days_from_civil(iso_year, 1, 1)) / 7 + 1;
  return {iso_year, static_cast<int>(week)};
}

// The values are the flag characters themselves, as run casts the pattern's character straight to
// Pad.
enum class Pad : char { none = '-', space = '_', zero = '0' };

// A numeric conversion: its field, its width and its padding when no flag is given.
enum class Field {
  day, day_of_year, hour24, hour12, month, minute, second, weekday_monday1, weekday_sunday0,
  week_sunday, week_monday, week_iso, century, year2, year, iso_year2, iso_year, epoch,
};

struct NumericConversion {
  char letter;
  Field field;
  int width;
  Pad pad;
};

constexpr std::array numeric_conversions = {
    NumericConversion{'d', Field::day, 2, Pad::zero},
    NumericConversion{'e', Field::day, 2, Pad::space},
    NumericConversion{'j', Field::day_of_year, 3, Pad::zero},
    NumericConversion{'H', Field::hour24, 2, Pad::zero},
    NumericConversion{'k', Field::hour24, 2, Pad::space},
    NumericConversion{'I', Field::hour12, 2, Pad::zero},
    NumericConversion{'l', Field::hour12, 2, Pad::space},
    NumericConversion{'m', Field::month, 2, Pad::zero},
    NumericConversion{'M', Field::minute, 2, Pad::zero},
    NumericConversion{'S', Field::second, 2, Pad::zero},
    NumericConversion{'u', Field::weekday_monday1, 1, Pad::zero},
    NumericConversion{'w', Field::weekday_sunday0, 1, Pad::zero},
    NumericConversion{'U', Field::week_sunday, 2, Pad::zero},
    NumericConversion{'W', Field::week_monday, 2, Pad::zero},
    NumericConversion{'V', Field::week_iso, 2, Pad::zero},
    NumericConversion{'C', Field::century, 2, Pad::zero},
    NumericConversion{'y', Field::year2, 2, Pad::zero},
    NumericConversion{'Y', Field::year, 4, Pad::zero},
    NumericConversion{'g', Field::iso_year2, 2, Pad::zero},
    NumericConversion{'G', Field::iso_year, 4, Pad::zero},
    NumericConversion{'s', Field::epoch, 1, Pad::zero},
};

// Conversions that expand to a fixed pattern of other conversions.
struct CompositeConversion {
  char letter;
  std::string_view pattern;
};

// No pattern here names another composite, so run and convert nest only one level deep; a pattern
// that led back to its own letter would recurse without end.
constexpr std::array composite_conversions = {
    CompositeConversion{'c', "%a %b %e %H:%M:%S %Y"}, CompositeConversion{'D', "%m/%d/%y"},
    CompositeConversion{'F', "%Y-%m-%d"},             CompositeConversion{'r', "%I:%M:%S %p"},
    CompositeConversion{'R', "%H:%M"},                CompositeConversion{'T', "%H:%M:%S"},
    CompositeConversion{'x', "%m/%d/%y"},             CompositeConversion{'X', "%H:%M:%S"},
};

// The letters POSIX allows after the E and O modifiers.
constexpr std::string_view e_modified = "cCxXyY";
constexpr std::string_view o_modified = "deHImMSuUVwWy";

// Keeps a reference to the time it is given, so it must not outlive that object.
class Formatter {
 public:
  explicit Formatter(const LocalTime& time)
      : time_(time), days_(days_from_civil(time.year, time.month, time.day)) {}

  // Appends to out as it goes; on false, out may already hold the text before the bad conversion.
  bool run(std::string_view pattern, std::string& out) const {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      if (pattern[i] != '%') {
        out += pattern[i];
        continue;
      }
      if (++i == pattern.size()) return false;
      std::optional<Pad> flag;
      // At most one flag is taken. A second flag or a width digit reaches convert as if it were a
      // letter and fails there.
      if (pattern[i] == '-' || pattern[i] == '_' || pattern[i] == '0') {
        flag = static_cast<Pad>(pattern[i]);
        if (++i == pattern.size()) return false;
      }
      char modifier = 0;
      if (pattern[i] == 'E' || pattern[i] == 'O') {
        modifier = pattern[i];
        if (++i == pattern.size()) return false;
        // The modifier only limits which letters may follow and is not passed on: "%Ey" prints the
        // same as "%y", while "%Ed" is rejected.
        const std::string_view allowed = modifier == 'E' ? e_modified : o_modified;
        if (allowed.find(pattern[i]) == std::string_view::npos) return false;
      }
      if (!convert(pattern[i], flag, out)) return false;
    }
    return true;
  }

 private:
  bool convert(char letter, std::optional<Pad> flag, std::string& out) const {
    for (const auto& numeric : numeric_conversions) {
      if (numeric.letter == letter) {
        append_number(value_of(numeric.field), numeric.width, flag.value_or(numeric.pad), out);
        return true;
      }
    }
    for (const auto& composite : composite_conversions) {
      // The flag is not handed down, so "%-D" prints the same as "%D".
      if (composite.letter == letter) return run(composite.pattern, out);
    }
    const int weekday = weekday_of(days_);
    switch (letter) {
      case 'a': out += weekday_names[weekday].substr(0, 3); return true;
      case 'A': out += weekday_names[weekday]; return true;
      case 'b':
      case 'h': out += month_names[month_index()].substr(0, 3); return true;
      case 'B': out += month_names[month_index()]; return true;
      case 'p': out += time_.hour < 12 ? "AM" : "PM"; return true;
      case 'P': out += time_.hour < 12 ? "am" : "pm"; return true;
      case 'n': out += '\n'; return true;
      case 't': out += '\t'; return true;
      case '%': out += '%'; return true;
      case 'z': append_offset(out); return true;
      case 'Z': out += time_.zone; return true;
      default: return false;
    }
  }

  // A month outside 1 to 12 falls back to index 0, keeping the lookup inside the table.
  std::size_t month_index() const { return time_.month >= 1 && time_.month <= 12 ? time_.month - 1u : 0u; }

  std::int64_t value_of(Field field) const {
    const std::int64_t day_of_year = days_ - days_from_civil(time_.year, 1, 1);  // 0-based
    const int weekday = weekday_of(days_);
    switch (field) {
      case Field::day: return time_.day;
      case Field::day_of_year: return day_of_year + 1;
      case Field::hour24: return time_.hour;
      // Hours 0 and 12 both show as 12, and 13 shows as 1.
      case Field::hour12: return time_.hour % 12 == 0 ? 12 : time_.hour % 12;
      case Field::month: return time_.month;
      case Field::minute: return time_.minute;
      case Field::second: return time_.second;
      case Field::weekday_monday1: return weekday == 0 ? 7 : weekday;
      case Field::weekday_sunday0: return weekday;
      // Days before the year's first Sunday are week 0: Monday 2024-01-01 gives (0 + 7 - 1) / 7 =
      // 0. The next case does the same with Monday as first day, giving 7 / 7 = 1 for that date.
      case Field::week_sunday: return (day_of_year + 7 - weekday) / 7;
      case Field::week_monday: return (day_of_year + 7 - (weekday + 6) % 7) / 7;
      case Field::week_iso: return iso_week_of(time_.year, days_).week;
      // Rounds down like the two-digit year below, so the pair stays consistent: year -1 gives
      // century -1 and year 99.
      case Field::century: return floor_div(time_.year, 100);
      case Field::year2: return floor_mod(time_.year, 100);
      case Field::year: return time_.year;
      case Field::iso_year2: return floor_mod(iso_week_of(time_.year, days_).year, 100);
      case Field::iso_year: return iso_week_of(time_.year, days_).year;
      case Field::epoch:
        // The fields are local time, so the offset is taken off to reach UTC: 01:00 on 1970-01-01
        // at offset 3600 gives 0.
        return days_ * 86400 + time_.hour * 3600 + time_.minute * 60 + time_.second - time_.utc_offset_seconds;
    }
    return 0;
  }

  static void append_number(std::int64_t value, int width, Pad pad, std::string& out) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    const std::string sign = value < 0 ? "-" : "";
    // The sign counts toward the width, and longer numbers are never cut. Zeros go between sign
    // and digits, spaces before the sign: -5 at width 4 becomes "-005" or "  -5".
    const int fill = width - static_cast<int>(digits.size() + sign.size());
    if (pad == Pad::zero && fill > 0) digits.insert(0, static_cast<std::size_t>(fill), '0');
    if (pad == Pad::space && fill > 0) out.append(static_cast<std::size_t>(fill), ' ');
    out += sign;
    out += digits;
  }

  void append_offset(std::string& out) const {
    const std::int32_t offset = time_.utc_offset_seconds;
    // Works on the magnitude, with the sign written separately: -12600 seconds are 210 minutes,
    // printed as "-0330". Leftover seconds are dropped.
    const std::int32_t minutes = (offset < 0 ? -offset : offset) / 60;
    out += offset < 0 ? '-' : '+';
    append_number(minutes / 60, 2, Pad::zero, out);
    append_number(minutes % 60, 2, Pad::zero, out);
  }

  const LocalTime& time_;
  std::int64_t days_;
};

}  // namespace

LocalTime local_time_at(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm parts{};
  LocalTime time;
  // If the time cannot be converted, the caller gets a LocalTime with its default values rather
  // than an error.
  if (localtime_r(&seconds, &parts) == nullptr) return time;
  // tm_year counts from 1900 and tm_mon from 0, while days_from_civil expects the full year and
  // months from 1.
  time.year = parts.tm_year + 1900;
  time.month = static_cast<std::uint8_t>(parts.tm_mon + 1);
  time.day = static_cast<std::uint8_t>(parts.tm_mday);
  time.hour = static_cast<std::uint8_t>(parts.tm_hour);
  time.minute = static_cast<std::uint8_t>(parts.tm_min);
  time.second = static_cast<std::uint8_t>(parts.tm_sec);
  time.utc_offset_seconds = static_cast<std::int32_t>(parts.tm_gmtoff);
  if (parts.tm_zone != nullptr) time.zone = parts.tm_zone;
  return time;
}

std::optional<std::string> format_date_time(std::string_view pattern, const LocalTime& time) {
  std::string out;
  // Text from a pattern that fails halfway is discarded with out. An empty pattern succeeds and
  // gives an empty string.
  if (!Formatter(time).run(pattern, out)) return std::nullopt;
  return out;
}

}  // namespace vb
