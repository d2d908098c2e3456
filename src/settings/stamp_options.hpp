#pragma once
// The page stamp of a profile: what is printed onto output pages and where.
#include <array>
#include <cstdint>
#include <string>

#include "core/json_fwd.hpp"
#include "core/result.hpp"
#include "settings/profile_choices.hpp"

namespace vb {

// Declaration order is the order of the array form.
struct StampOptions {
  std::string text;  // used trimmed; left out when nothing remains
  bool date = true;
  std::string date_format = "%d.%m.%Y";
  bool time = false;
  std::string time_format = "%H:%M";
  bool counter = false;
  std::uint64_t counter_start = 1;
  std::uint64_t counter_step = 1;
  std::uint32_t counter_digits = 4;  // values above 20 act as 20
  std::string font;                  // font file path; empty selects a built-in face
  float size = 12;                   // points
  std::string color = "#000000";
  bool bold = false;
  bool italic = false;
  std::string position = "top_right";
  std::array<float, 2> offset_mm{10, 10};  // horizontal, vertical
  std::uint32_t rotation = 0;              // clockwise degrees
  Choice<StampSides> sides = "both";       // "both", "front", "back"

  bool operator==(const StampOptions&) const = default;
};

StampOptions stamp_defaults();

// A JSON object (by key) or array (by position).
Result<StampOptions> read_stamp_options(const Json& value);

// Exactly two numbers, as 32-bit floats.
Result<std::array<float, 2>> read_float2(const Json& value);

}  // namespace vb
