/*
 * Formats fixed local times with strftime-like patterns and compares the text, so results do not
 * depend on the clock or the machine's zone. Only the last test converts a real instant; it
 * changes TZ for the whole process and puts it back afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/date_format.hpp"
#include "support/sample_local_time.hpp"

namespace vb {
namespace {

LocalTime sample_time() { return testing::sample_local_time(); }

struct FormatCase {
  const char* pattern;
  const char* expected;
};

TEST(DateFormat, ConversionsAndFlags) {
  // Some values need working out: 5 March 2024 is day 31 + 29 + 5 = 65. Weeks counted from Sunday
  // give 9 and from Monday 10, as that year began on a Monday. %s takes off the one-hour offset,
  // so it stands for 06:08:09 UTC.
  const FormatCase cases[] = {
      {"%d.%m.%Y", "05.03.2024"},
      {"%H:%M", "07:08"},
      {"%Y-%m-%d", "2024-03-05"},
      {"%d.%m.%y", "05.03.24"},
      {"%a %A %b %B %h", "Tue Tuesday Mar March Mar"},
      {"%c", "Tue Mar  5 07:08:09 2024"},
      {"%C %e %j %u %w", "20  5 065 2 2"},
      {"%D|%F|%R|%T|%x|%X", "03/05/24|2024-03-05|07:08|07:08:09|03/05/24|07:08:09"},
      {"%I %l %k %p %P %r", "07  7  7 AM am 07:08:09 AM"},
      {"%U %W %V %G %g", "09 10 10 2024 24"},
      {"%z %Z", "+0100 CET"},
      {"%s", "1709618889"},
      {"%n%t%%", "\n\t%"},
      {"%-d.%-m.%Y %-H", "5.3.2024 7"},
      {"%_d|%_m|%_j", " 5| 3| 65"},
      {"%0e|%0k", "05|07"},
      {"%Ey %EY %Od %OH", "24 2024 05 07"},
      {"", ""},
      {"plain text", "plain text"},
  };
  for (const auto& c : cases) {
    const auto formatted = format_date_time(c.pattern, sample_time());
    ASSERT_TRUE(formatted.has_value()) << c.pattern;
    EXPECT_EQ(*formatted, c.expected) << c.pattern;
  }
}

TEST(DateFormat, RejectsUnknownOrIncompleteConversions) {
  // Covers a pattern that ends too early, unknown letters, E and O before letters they do not
  // modify, a width, and two flags in a row.
  for (const char* pattern : {"%", "%d.%m.%Y%", "%Q", "%-", "%E", "%Ed", "%Oa", "%5d", "%--d"}) {
    EXPECT_FALSE(format_date_time(pattern, sample_time()).has_value()) << pattern;
  }
}

TEST(DateFormat, IsoWeekAtYearEdges) {
  LocalTime time = sample_time();
  // 2021-01-03 is a Sunday belonging to ISO week 53 of 2020.
  time.year = 2021, time.month = 1, time.day = 3;
  // %U is 01 because this Sunday starts the first Sunday week; %W is still 00 because no Monday
  // has come yet.
  EXPECT_EQ(format_date_time("%G-W%V-%u %U %W %j", time), "2020-W53-7 01 00 003");
  // 2024-12-30 is a Monday in ISO week 1 of 2025.
  time.year = 2024, time.month = 12, time.day = 30;
  EXPECT_EQ(format_date_time("%G-W%V-%u", time), "2025-W01-1");
}

TEST(DateFormat, NegativeOffsetAndNoon) {
  LocalTime time = sample_time();
  time.hour = 12;
  time.utc_offset_seconds = -(5 * 3600 + 30 * 60);
  EXPECT_EQ(format_date_time("%z %I %p", time), "-0530 12 PM");
  // Midnight and noon both print as 12; only %p tells them apart.
  time.hour = 0;
  EXPECT_EQ(format_date_time("%I %p", time), "12 AM");
}

TEST(DateFormat, LocalTimeFollowsTheZone) {
  const char* saved = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer getenv returned.
  const std::string previous = saved ? saved : "";
  // A POSIX rule needs no zone database. Its sign is reversed: CET-1 means one hour ahead of UTC.
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  // 2024-07-01 10:00:00 UTC is summer time in Central Europe.
  const auto when = std::chrono::system_clock::from_time_t(1719828000);
  const LocalTime time = local_time_at(when);
  EXPECT_EQ(format_date_time("%Y-%m-%d %H:%M:%S %z %Z %s", time), "2024-07-01 12:00:00 +0200 CEST 1719828000");
  // An unset TZ and an empty one mean different things, so each is restored as it was.
  if (saved) setenv("TZ", previous.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace vb
