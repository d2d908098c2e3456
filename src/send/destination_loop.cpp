/*
 * Runs a profile's destinations in order and turns each outcome into a report that can be written
 * as JSON. run_destinations announces an index, picks the full or the sidecar-free file list,
 * calls send_to_destination and stores its items or its error. An error is kept as data, so the
 * loop goes on.
 */
#include "send/destination_loop.hpp"

#include <variant>

#include "core/text.hpp"

namespace vb {

std::vector<std::filesystem::path> skip_xml_sidecars(const std::vector<std::filesystem::path>& paths) {
  std::vector<std::filesystem::path> kept;
  for (const std::filesystem::path& path : paths) {
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    // "scan.XML" is dropped, while "scan.xml.pdf" stays because only the text after the last dot
    // counts.
    const bool sidecar = dot != std::string::npos && dot != 0 && ascii_lower(name.substr(dot + 1)) == "xml";
    if (!sidecar) kept.push_back(path);
  }
  return kept;
}

std::vector<DeliveryReport> run_destinations(const DestinationAnnouncer& announce,
                                             const std::vector<Destination>& destinations,
                                             const std::vector<std::filesystem::path>& written,
                                             const DeliveryContext& context) {
  // One report is pushed per pass, so reports[i] belongs to destinations[i].
  std::vector<DeliveryReport> reports;
  reports.reserve(destinations.size());
  for (std::size_t i = 0; i < destinations.size(); ++i) {
    announce(i);
    // Paperless-ngx and printers take documents, not their sidecars.
    const bool documents_only = std::holds_alternative<Paperless>(destinations[i]) ||
                                std::holds_alternative<Printer>(destinations[i]);
    // If only sidecars were written, a printer gets an empty list, which counts as success with no
    // items.
    Delivered delivered =
        send_to_destination(destinations[i], documents_only ? skip_xml_sidecars(written) : written, context);
    if (delivered) reports.push_back({true, "", std::move(*delivered)});
    else reports.push_back({false, std::move(delivered).error(), {}});
  }
  return reports;
}

nlohmann::ordered_json delivery_report_json(const DeliveryReport& report) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["ok"] = report.ok;
  json["error"] = report.error;
  // Set up before the loop so that a failed report still shows an empty array.
  json["items"] = nlohmann::ordered_json::array();
  for (const DeliveredItem& item : report.items) json["items"].push_back(delivered_item_json(item));
  return json;
}

}  // namespace vb
