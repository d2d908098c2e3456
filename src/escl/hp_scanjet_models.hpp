/*
 * Maps a USB product id to its model name by walking a fixed table, at compile time if wanted; an
 * id outside the table gives no name, and the views returned point at string literals, so they
 * stay valid.
 */
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vb {

struct HpScanjetModel {
  std::uint16_t product_id;
  std::string_view name;
};

// The HP ScanJet models served over USB (vendor 0x03F0), in this order.
inline constexpr std::array<HpScanjetModel, 5> HP_SCANJET_MODELS{{
    {0x5A05, "HP ScanJet Pro 2000 s2"},
    {0x5B05, "HP ScanJet Pro 3000 s4"},
    {0x5C05, "HP ScanJet Pro N4000 snw1"},
    {0x5D05, "HP ScanJet Flow 5000 s5"},
    {0x5E05, "HP ScanJet Flow N7000 snw1"},
}};

constexpr std::optional<std::string_view> hp_scanjet_model_name(std::uint16_t product_id) {
  for (const HpScanjetModel& model : HP_SCANJET_MODELS) {
    if (model.product_id == product_id) return model.name;
  }
  return std::nullopt;
}

}  // namespace vb
