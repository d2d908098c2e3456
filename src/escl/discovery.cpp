#include "escl/discovery.hpp"

#include <algorithm>
#include <future>

#include <nlohmann/json.hpp>

namespace vb {

nlohmann::ordered_json discovered_device_json(const DiscoveredDevice& device) {
  return nlohmann::ordered_json{
      {"id", device.id}, {"name", device.name}, {"kind", device.kind}, {"supported", device.supported}};
}

nlohmann::ordered_json discovered_devices_json(std::span<const DiscoveredDevice> devices) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const DiscoveredDevice& device : devices) list.push_back(discovered_device_json(device));
  return list;
}

std::vector<DiscoveredDevice> discover_devices(std::span<const std::string> manual, const DiscoverySources& sources) {
  // The mDNS browse takes its fixed time whatever the probes do, so it runs
  // beside them: an unreachable typed address no longer adds to it. The list
  // keeps its order all the same.
  std::future<std::vector<DiscoveredDevice>> announced = std::async(std::launch::async, sources.browse_mdns);

  std::vector<DiscoveredDevice> devices;
  for (const std::string& typed : manual) {
    std::string id = normalize_manual_address(typed);
    const Result<Capabilities> probe = sources.probe(id);
    // The probe's error is dropped: an address that does not answer is still
    // listed, so the user sees what was tried.
    std::string name = probe && !probe->model.empty() ? probe->model + " (" + typed + ")" : typed;
    devices.push_back(DiscoveredDevice{std::move(id), std::move(name), "escl", probe.has_value()});
  }

  // Only identical ids are one device: http://10.0.0.7/eSCL typed and
  // http://10.0.0.7:80/eSCL announced are both listed.
  for (DiscoveredDevice& device : announced.get()) {
    if (std::none_of(devices.begin(), devices.end(), [&](const DiscoveredDevice& d) { return d.id == device.id; })) {
      devices.push_back(std::move(device));
    }
  }

  if (const auto usb = sources.list_usb()) {
    for (DiscoveredDevice& device : usb_scanner_devices(*usb)) devices.push_back(std::move(device));
  }
  return devices;
}

}  // namespace vb
