#include <algorithm>
#include <optional>
#include <string>

#include "core/text.hpp"
#include "escl/discovery.hpp"

namespace vb {
namespace {

// A TXT key's value: nullopt when the key is not there, the empty text when
// it has no value or one that is not UTF-8. Keys compare without regard to
// case, and the first string with the key counts.
std::optional<std::string> txt_value(std::span<const std::string> txt, std::string_view key) {
  const std::string wanted = ascii_lower(key);
  for (std::string_view entry : txt) {
    const auto equals = entry.find('=');
    if (ascii_lower(entry.substr(0, equals)) != wanted) continue;
    if (equals == std::string_view::npos) return std::string();
    const std::string_view value = entry.substr(equals + 1);
    return is_valid_utf8(value) ? std::string(value) : std::string();
  }
  return std::nullopt;
}

std::string_view trim_slashes(std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

std::vector<DiscoveredDevice> escl_devices_from_services(std::span<const ResolvedService> services) {
  std::vector<DiscoveredDevice> devices;
  for (const ResolvedService& service : services) {
    if (service.ipv4_addresses.empty()) continue;
    const std::string& address = service.ipv4_addresses.front();
    // One host is one scanner, whichever of its announcements resolved first;
    // the ":" keeps 10.0.0.7 from matching 10.0.0.70.
    const std::string host_mark = "//" + address + ":";
    if (std::any_of(devices.begin(), devices.end(),
                    [&](const DiscoveredDevice& d) { return d.id.find(host_mark) != std::string::npos; })) {
      continue;
    }
    const std::string_view scheme = service.type.starts_with("_uscans") ? "https" : "http";
    const std::string path = txt_value(service.txt, "rs").value_or("eSCL");
    const std::string display = txt_value(service.txt, "ty").value_or(utf8_lossy(service.instance_name));
    devices.push_back(DiscoveredDevice{
        std::string(scheme) + "://" + address + ":" + std::to_string(service.port) + "/" +
            std::string(trim_slashes(path)),
        display + " (" + address + ")", "escl", true});
  }
  return devices;
}

}  // namespace vb
