#include "escl/discovery_task.hpp"

#include <chrono>

#include <nlohmann/json.hpp>

#include "escl/fetch_capabilities.hpp"

namespace vb {
namespace {

// Long enough for scanners on the local network to answer a query and be
// resolved, short enough for the device dialog to feel quick.
constexpr std::chrono::milliseconds MDNS_BROWSE_TIME{3000};

}  // namespace

std::vector<DiscoveredDevice> browse_escl_mdns() {
  const auto services = browse_mdns_services(ESCL_MDNS_SERVICE_TYPES, MDNS_BROWSE_TIME);
  // No daemon, no bus: no network entries, and the rest of the list stands.
  if (!services) return {};
  return escl_devices_from_services(*services);
}

DiscoverySources system_discovery_sources() {
  return DiscoverySources{
      .probe = [](std::string_view id) { return fetch_capabilities(id); },
      .browse_mdns = browse_escl_mdns,
      .list_usb = list_usb_devices,
  };
}

Result<nlohmann::ordered_json> discover_task(std::span<const std::string> manual) {
  return discovered_devices_json(discover_devices(manual, system_discovery_sources()));
}

}  // namespace vb
