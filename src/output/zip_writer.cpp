/*
 * Builds a ZIP archive in memory in one pass over the entries. Each entry is compressed first,
 * because its header, which precedes the data, already holds the checksum and both sizes. Header,
 * name and data go to the archive while the matching central directory record collects in a second
 * string, which follows the last entry and is closed by the end record.
 */
#include "output/zip_writer.hpp"

#include <zlib.h>

#include <cstdint>
#include <limits>

namespace vb {
namespace {

// DOS date of 1980-01-01 (year 0 since 1980, month 1, day 1); time 00:00:00.
constexpr std::uint16_t dos_date = (0 << 9) | (1 << 5) | 1;
constexpr std::uint16_t dos_time = 0;

void put16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}
// Low byte first, whatever the machine's own order: 0x04034b50 comes out as 50 4B 03 04, the "PK"
// signature.
void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

Result<std::string> raw_deflate(std::string_view data, int level) {
  z_stream stream{};
  // Negative window bits: raw Deflate without the zlib wrapper, as ZIP wants.
  if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return fail("deflate: cannot initialise");
  // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH must reach
  // Z_STREAM_END; other results count as failure. The resize below cuts off the unused tail.
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (status != Z_STREAM_END) return fail("deflate: compression failed");
  return out;
}

}  // namespace

Result<std::string> write_zip(const std::vector<ZipEntry>& entries, int level) {
  std::string archive;
  std::string directory;
  for (const ZipEntry& entry : entries) {
    // Sizes are stored in 32 bits and passed to zlib as uInt. Stopping at 2147483647 bytes leaves
    // room for data that grows when deflated. The name length has a 16-bit field.
    if (entry.data.size() > std::numeric_limits<std::uint32_t>::max() / 2 || entry.name.size() > 0xFFFF) {
      return fail("zip: entry too large");
    }
    const std::string compressed = VB_TRY(raw_deflate(entry.data, level));
    const std::uint32_t crc = static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(entry.data.data()), static_cast<uInt>(entry.data.size())));
    // Taken before the local header is appended, since the directory record must point at that
    // header's first byte.
    const std::uint32_t offset = static_cast<std::uint32_t>(archive.size());
    // The run of fields that the local header and the directory record share in the same order.
    const auto common = [&](std::string& out) {
      put16(out, 20);  // version needed: 2.0 (Deflate)
      put16(out, 0);   // flags
      put16(out, 8);   // method: Deflate
      put16(out, dos_time);
      put16(out, dos_date);
      put32(out, crc);
      put32(out, static_cast<std::uint32_t>(compressed.size()));
      put32(out, static_cast<std::uint32_t>(entry.data.size()));
      put16(out, static_cast<std::uint16_t>(entry.name.size()));
      put16(out, 0);  // extra field length
    };
    put32(archive, 0x04034b50);
    common(archive);
    archive += entry.name;
    archive += compressed;

    put32(directory, 0x02014b50);
    put16(directory, 20);  // made by: version 2.0, MS-DOS attributes
    common(directory);
    put16(directory, 0);  // comment length
    put16(directory, 0);  // disk number
    put16(directory, 0);  // internal attributes
    put32(directory, 0);  // external attributes
    put32(directory, offset);
    directory += entry.name;
  }
  const std::uint32_t directory_offset = static_cast<std::uint32_t>(archive.size());
  archive += directory;
  // End record: two disk numbers, the entry count for this disk and in total, directory size and
  // offset, comment length. An empty list gives just these 22 bytes.
  put32(archive, 0x06054b50);
  put16(archive, 0);
  put16(archive, 0);
  put16(archive, static_cast<std::uint16_t>(entries.size()));
  put16(archive, static_cast<std::uint16_t>(entries.size()));
  put32(archive, static_cast<std::uint32_t>(directory.size()));
  put32(archive, directory_offset);
  put16(archive, 0);
  return archive;
}

}  // namespace vb
