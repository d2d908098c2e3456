#pragma once
// The save run's deliveries: each destination of the profile in list order,
// one report each; a failing destination does not stop the next.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "send/delivery.hpp"

namespace vb {

struct DeliveryReport {
  bool ok = false;
  std::string error;  // empty when ok
  std::vector<DeliveredItem> items;  // empty when not ok
};

// Told the 0-based index of each destination before it is served.
using DestinationAnnouncer = std::function<void(std::size_t index)>;

// Serves the destinations one after another: Paperless-ngx and printers get
// the written files without their XML sidecars, every other kind all of them.
std::vector<DeliveryReport> run_destinations(const DestinationAnnouncer& announce,
                                             const std::vector<Destination>& destinations,
                                             const std::vector<std::filesystem::path>& written,
                                             const DeliveryContext& context);

// The paths without XML sidecars (extension "xml" in any letter case; a name
// whose only "." leads it has no extension).
std::vector<std::filesystem::path> skip_xml_sidecars(const std::vector<std::filesystem::path>& paths);

// {"ok": ..., "error": ..., "items": [...]}, in that order.
nlohmann::ordered_json delivery_report_json(const DeliveryReport& report);

}  // namespace vb
