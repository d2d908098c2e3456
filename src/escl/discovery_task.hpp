#pragma once
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/result.hpp"
#include "escl/discovery.hpp"

namespace vb {

// The eSCL scanners announced on the local network within the browse time;
// empty when no mDNS daemon answers.
std::vector<DiscoveredDevice> browse_escl_mdns();

// The probe, the browser and the USB list of the running system.
DiscoverySources system_discovery_sources();

// The body of the `discover` command for its argument `manual`: the device
// list as a JSON array. It always answers a list.
Result<nlohmann::ordered_json> discover_task(std::span<const std::string> manual);

}  // namespace vb
