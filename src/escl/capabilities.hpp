#pragma once
// What a scanner says it can do, read from its ScannerCapabilities document.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/result.hpp"

namespace vb {

struct Capabilities {
  std::string model;
  std::vector<std::string> sources;  // "Platen", "Feeder", in document order
  bool duplex = false;
  std::vector<std::string> color_modes;
  std::vector<std::uint32_t> resolutions;  // ascending, each once
  std::vector<std::string> formats;
  bool format_ext = false;
  // Per source name: width and height in 1/300 inch.
  std::map<std::string, std::array<std::uint32_t, 2>> max;
  std::map<std::string, std::array<std::uint32_t, 2>> min;
  bool adf_rotated = false;
  bool adf_center = false;
};

// Refuses a document the XML reader refuses (a document type declaration
// among them); a readable document never fails, whatever it lacks.
Result<Capabilities> parse_capabilities(std::string_view document);

bool supports_grayscale(const Capabilities& capabilities);

// The answer of the `capabilities` command, its keys in their fixed order.
nlohmann::ordered_json capabilities_json(const Capabilities& capabilities);

// Appends text unless it is empty or already listed.
void push_unique(std::vector<std::string>& list, std::string_view text);

}  // namespace vb
