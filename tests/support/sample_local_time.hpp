#pragma once
#include "core/date_format.hpp"

namespace vb::testing {

// Tuesday 2024-03-05 07:08:09 at UTC+01:00: every field differs from the
// others, so a pattern that prints the wrong one shows.
inline LocalTime sample_local_time() {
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

}  // namespace vb::testing
