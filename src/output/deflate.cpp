/*
 * Compresses a complete buffer with a single zlib call into a string sized beforehand, then trims
 * it to the bytes produced.
 */
#include "output/deflate.hpp"

#include <zlib.h>

namespace vb {

Result<std::string> deflate_bytes(std::string_view data, int level, int window_bits) {
  z_stream stream{};
  // Memory level 9 suits one-shot compression of whole files.
  if (deflateInit2(&stream, level, Z_DEFLATED, window_bits, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    return fail("cannot start Deflate compression");
  }
  // The bound is asked for after initialisation, so it reflects the chosen level and wrapper.
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  // Runs before the status check so that zlib's state is freed on failure too.
  deflateEnd(&stream);
  if (status != Z_STREAM_END) return fail("Deflate compression failed");
  return out;
}

}  // namespace vb
