#pragma once
// The small XML file written beside an output file: which file it belongs to,
// when and with which device it was saved, and its fields and barcodes.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "imaging/barcode_hit.hpp"

namespace vb {

struct SidecarFacts {
  std::string date;        // RFC 3339 local time with numeric offset
  std::string device;      // empty when the save named none
  std::string color_mode;  // the profile's setting as stored
  std::uint64_t pages = 0;
  std::uint32_t resolution = 0;
};

struct SidecarField {
  std::string name;
  std::string value;
};

// "<stem>.xml" beside the output file.
std::filesystem::path sidecar_path(const std::filesystem::path& output_file);
std::string sidecar_text(const std::filesystem::path& output_file, const SidecarFacts& facts,
                         const std::vector<SidecarField>& fields,
                         const std::vector<std::vector<BarcodeHit>>& barcodes_per_page);
// Writes the sidecar (replacing a file of its name) and answers its path.
Result<std::filesystem::path> write_xml_sidecar(const std::filesystem::path& output_file, const SidecarFacts& facts,
                                                const std::vector<SidecarField>& fields,
                                                const std::vector<std::vector<BarcodeHit>>& barcodes_per_page);

// The save time as "YYYY-MM-DDTHH:MM:SS+HH:MM" in local time; never "Z".
std::string rfc3339_local(std::int64_t unix_seconds);

}  // namespace vb
