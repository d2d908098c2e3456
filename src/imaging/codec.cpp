/*
 * Chooses the JPEG or PNG decoder by leading bytes; other input, even empty, gives an error.
 */
#include "imaging/codec.hpp"

namespace vb {

Result<Image> decode_image(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xD8\xFF")) return decode_jpeg(bytes);
  if (bytes.starts_with("\x89PNG\r\n\x1A\n")) return decode_png(bytes);
  return fail("The image format could not be determined");
}

}  // namespace vb
