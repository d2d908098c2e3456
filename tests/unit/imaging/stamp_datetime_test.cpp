/*
 * Checks that a date pattern ending in a lone percent sign or holding an unknown code gives way to
 * the default, while an empty pattern prints nothing.
 */
#include <gtest/gtest.h>

#include "core/date_format.hpp"
#include "support/sample_local_time.hpp"
#include "imaging/stamp_text.hpp"

namespace vb {
namespace {

LocalTime sample_time() { return testing::sample_local_time(); }

TEST(StampDatetime, FallsBackToTheDefaultPattern) {
  EXPECT_EQ(stamp_datetime(sample_time(), "%d.%m.%Y%", "%d.%m.%Y"), "05.03.2024");
  EXPECT_EQ(stamp_datetime(sample_time(), "%Y/%m", "%d.%m.%Y"), "2024/03");
  EXPECT_EQ(stamp_datetime(sample_time(), "at %Q", "%H:%M"), "07:08");
  EXPECT_EQ(stamp_datetime(sample_time(), "", "%H:%M"), "");
}

}  // namespace
}  // namespace vb
