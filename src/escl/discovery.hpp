#pragma once
// The device list of the `discover` command: typed addresses, scanners that
// announce themselves by multicast DNS, and HP scanners attached by USB. The
// rules are pure; the probe, the mDNS browser and the USB list are handed in.
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/result.hpp"
#include "escl/capabilities.hpp"
#include "platform/mdns_browser.hpp"
#include "usb/usb_device_list.hpp"

namespace vb {

struct DiscoveredDevice {
  std::string id;  // eSCL base URL, or "usb:" product id ":" vendor id
  std::string name;
  std::string kind;  // "escl" or "usb"
  bool supported = false;

  friend bool operator==(const DiscoveredDevice&, const DiscoveredDevice&) = default;
};

// The entry as the front end reads it: id, name, kind, supported, in this order.
nlohmann::ordered_json discovered_device_json(const DiscoveredDevice& device);
nlohmann::ordered_json discovered_devices_json(std::span<const DiscoveredDevice> devices);

// The eSCL base URL of an address as the user typed it.
std::string normalize_manual_address(std::string_view typed);

// The mDNS service types of eSCL scanners, plain HTTP first.
inline constexpr std::string_view ESCL_MDNS_SERVICE_TYPES[] = {"_uscan._tcp", "_uscans._tcp"};

// Network scanners from resolved services, in resolution order; a host that
// announced itself more than once (for example under both service types) is
// listed once, as it resolved first.
std::vector<DiscoveredDevice> escl_devices_from_services(std::span<const ResolvedService> services);

// HP scanners (vendor 0x03F0) from the USB device list, in its order.
std::vector<DiscoveredDevice> usb_scanner_devices(std::span<const UsbDeviceInfo> devices);

// What discovery reaches the world through.
struct DiscoverySources {
  std::function<Result<Capabilities>(std::string_view device_id)> probe;
  std::function<std::vector<DiscoveredDevice>()> browse_mdns;
  std::function<Result<std::vector<UsbDeviceInfo>>()> list_usb;
};

// Typed addresses first (one entry each, in the given order), then the
// network scanners not listed yet, then the USB scanners. Never fails: what
// cannot be reached is listed as unsupported or left out.
std::vector<DiscoveredDevice> discover_devices(std::span<const std::string> manual, const DiscoverySources& sources);

}  // namespace vb
