#include <gtest/gtest.h>

#include "core/date_format.hpp"
#include "imaging/stamp_text.hpp"

namespace vb {
namespace {

// Tuesday 2024-03-05 07:08:09 at UTC+01:00.
LocalTime sample_time() {
  LocalTime time;
  time.year = 2024;
  time.month = 3;
  time.day = 5;
  time.hour = 7;
  time.minute = 8;
  time.second = 9;
  time.utc_offset_seconds = 3600;
  time.zone = "CET";
  return time;
}

TEST(StampDatetime, FallsBackToTheDefaultPattern) {
  EXPECT_EQ(stamp_datetime(sample_time(), "%d.%m.%Y%", "%d.%m.%Y"), "05.03.2024");
  EXPECT_EQ(stamp_datetime(sample_time(), "%Y/%m", "%d.%m.%Y"), "2024/03");
  EXPECT_EQ(stamp_datetime(sample_time(), "at %Q", "%H:%M"), "07:08");
  EXPECT_EQ(stamp_datetime(sample_time(), "", "%H:%M"), "");
}

}  // namespace
}  // namespace vb
