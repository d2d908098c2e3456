// libFuzzer target: any bytes as a capabilities document. The reader must
// answer a record or an error, never crash, and keep its own invariants.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "escl/capabilities.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parsed = vb::parse_capabilities(std::string_view(reinterpret_cast<const char*>(data), size));
  if (parsed) {
    if (!std::is_sorted(parsed->resolutions.begin(), parsed->resolutions.end())) std::abort();
    if (std::adjacent_find(parsed->resolutions.begin(), parsed->resolutions.end()) != parsed->resolutions.end()) std::abort();
    if (parsed->sources.size() > 2) std::abort();
  }
  return 0;
}
