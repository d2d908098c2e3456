/*
 * Builds the whole sidecar as one string in memory and then hands it to an AtomicFile next to the
 * output file. The text function touches no file, so the same facts, fields and barcodes give the
 * same text. Text values pass through xml_escape on their way in, and the save time is formatted
 * separately and arrives as a plain string in the facts.
 */
#include "output/xml_sidecar.hpp"

#include <time.h>

#include <cstdio>

#include "core/white_space.hpp"
#include "core/atomic_file.hpp"
#include "core/text.hpp"
#include "core/code_points.hpp"
#include "output/xml_escape.hpp"

namespace vb {

std::filesystem::path sidecar_path(const std::filesystem::path& output_file) {
  std::filesystem::path path = output_file;
  path.replace_extension("xml");
  return path;
}

std::string sidecar_text(const std::filesystem::path& output_file, const SidecarFacts& facts,
                         const std::vector<SidecarField>& fields,
                         const std::vector<std::vector<BarcodeHit>>& barcodes_per_page) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<scan>\n";
  // Appends the value as it stands, so callers escape text first; the numbers need no escaping.
  const auto element = [&](std::string_view name, std::string_view value) {
    xml.append("  <").append(name).append(">").append(value).append("</").append(name).append(">\n");
  };
  // Only the file name goes in, not its folder. File names may hold any bytes, so they are made
  // valid UTF-8 first, as the XML declaration promises.
  element("file", xml_escape(utf8_lossy(output_file.filename().string())));
  element("date", xml_escape(facts.date));
  element("device", xml_escape(facts.device));
  element("resolution", std::to_string(facts.resolution));
  element("pages", std::to_string(facts.pages));
  element("color_mode", xml_escape(facts.color_mode));
  xml += "  <fields>\n";
  for (const SidecarField& field : fields) {
    // A field whose name is blank is left out. The name is written trimmed, the value with its
    // white space kept.
    const std::string_view name = trim_white_space(field.name);
    if (name.empty()) continue;
    xml += "    <field name=\"" + xml_escape(name) + "\">" + xml_escape(field.value) + "</field>\n";
  }
  xml += "  </fields>\n  <barcodes>\n";
  for (std::size_t page = 0; page < barcodes_per_page.size(); ++page) {
    for (const BarcodeHit& hit : barcodes_per_page[page]) {
      // Pages count from 1 in the file, so index 0 is written as page="1".
      xml += "    <barcode page=\"" + std::to_string(page + 1) + "\" format=\"" + xml_escape(hit.format) + "\">" +
             xml_escape(hit.text) + "</barcode>\n";
    }
  }
  xml += "  </barcodes>\n</scan>\n";
  return xml;
}

Result<std::filesystem::path> write_xml_sidecar(const std::filesystem::path& output_file, const SidecarFacts& facts,
                                                const std::vector<SidecarField>& fields,
                                                const std::vector<std::vector<BarcodeHit>>& barcodes_per_page) {
  const std::filesystem::path path = sidecar_path(output_file);
  // Written beside the target and renamed, so a failed write never leaves a
  // half sidecar under its final name.
  auto file = VB_TRY(AtomicFile::create(path));
  VB_TRY(file.write(sidecar_text(output_file, facts, fields, barcodes_per_page)));
  VB_TRY(file.commit());
  return path;
}

std::string rfc3339_local(std::int64_t unix_seconds) {
  const time_t t = static_cast<time_t>(unix_seconds);
  struct tm local {};
  localtime_r(&t, &local);
  // tm_gmtoff is in seconds east of UTC. For -12600 this gives -210 minutes, then sign '-' and
  // magnitude 210, written as "-03:30". The sign is split off first because / and % of a negative
  // number would both give negative parts.
  const long offset_minutes = local.tm_gmtoff / 60;
  const char sign = offset_minutes < 0 ? '-' : '+';
  const long magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  char text[64];
  // struct tm counts years from 1900 and months from 0.
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, sign, magnitude / 60, magnitude % 60);
  return text;
}

}  // namespace vb
