#pragma once
// Multicast DNS service discovery through the system's Avahi daemon. The
// browser only reports what the network announced; what a service means to
// the program is decided by the caller.
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace vb {

// One announced service, resolved to an IPv4 address.
struct ResolvedService {
  std::string type;           // the service type as browsed, e.g. "_uscan._tcp"
  std::string instance_name;  // the service's own name, already unescaped
  std::vector<std::string> ipv4_addresses;  // dotted decimal, in the order resolved
  std::uint16_t port = 0;
  // The TXT record's strings byte for byte, "key=value" or a bare "key", in
  // the order the daemon hands them over.
  std::vector<std::string> txt;
};

// Browses the service types for the given time and answers every service
// resolved meanwhile, in the order the resolutions arrived. A service that
// resolves on several interfaces or protocols is reported once per
// resolution. Fails only when the daemon cannot be reached; a type whose
// browse cannot start is left out.
Result<std::vector<ResolvedService>> browse_mdns_services(std::span<const std::string_view> types,
                                                          std::chrono::milliseconds duration);

}  // namespace vb
