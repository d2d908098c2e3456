#pragma once
#include <string_view>

namespace vb {

// A small ICC version 2.1 display profile (class mntr, RGB data, XYZ
// connection space) of sRGB: desc, cprt, wtpt, the three colorants and one
// 42-point tone curve shared by the three channels. The output intent of
// PDF/A files embeds it.
std::string_view srgb_icc_profile();

}  // namespace vb
