/*
 * Maps each sample through a table whose 256 entries cover every byte value.
 */
#include "imaging/tone.hpp"

namespace vb {

Image apply_lookup_table(Image image, const LookupTable& table) {
  for (auto& sample : image.pixels) sample = table[sample];
  return image;
}

}  // namespace vb
