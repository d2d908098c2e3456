#include <algorithm>

#include "escl/scan_driver.hpp"
#include "imaging/transform.hpp"

namespace vb {

Image crop_to_request(Image page, const ScanRequest& request) {
  if (request.rotated) page = rotate270(page);
  if (!request.enlarged) return page;
  const auto wanted = [&](std::uint32_t region) {
    return static_cast<std::uint64_t>(region) * request.resolution / 300;
  };
  const auto width = static_cast<std::uint32_t>(std::min<std::uint64_t>(wanted(request.width), page.width));
  const auto height = static_cast<std::uint32_t>(std::min<std::uint64_t>(wanted(request.height), page.height));
  // A feeder centres narrow paper across its width; the platen puts it in the corner.
  const std::uint32_t left = request.input_source == "Feeder" ? (page.width - width) / 2 : 0;
  return crop(page, left, 0, width, height);
}

}  // namespace vb
