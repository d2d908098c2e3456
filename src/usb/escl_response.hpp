#pragma once
// The reply of one eSCL exchange, whichever transport carried it. It lives with
// the USB transport because the network side builds on this folder, not the
// other way round.
#include <cstdint>
#include <optional>
#include <string>

namespace vb {

struct EsclResponse {
  std::uint16_t status = 0;
  std::optional<std::string> location;
  std::string body;
};

}  // namespace vb
