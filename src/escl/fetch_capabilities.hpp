#pragma once
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/result.hpp"
#include "escl/capabilities.hpp"

namespace vb {

// Opens a transport of its own for the device, reads its capabilities and
// closes it again (a USB scanner is released before this returns).
Result<Capabilities> fetch_capabilities(std::string_view device_id);

// The body of the `capabilities` command for its argument `device`.
Result<nlohmann::ordered_json> capabilities_task(std::string_view device);

}  // namespace vb
