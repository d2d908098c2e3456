/*
 * Builds an sRGB ICC profile in memory, byte by byte, on the first call and hands out the same
 * bytes from then on. Small helpers append big-endian numbers and signatures, the tag builders use
 * them to make one data block each, and build_profile joins header, tag table and data. The header
 * comes last in the code because it starts with the total size.
 */
#include "output/srgb_icc_profile.hpp"

#include <cmath>
#include <cstdint>
#include <string>

namespace vb {
namespace {

void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

void put_u16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value >> 8);
  out += static_cast<char>(value & 0xFF);
}

// The array type admits only four-character literals plus their NUL, which is not written.
void put_sig(std::string& out, const char (&sig)[5]) { out.append(sig, 4); }

// Signed 16.16 fixed point: 1.0 gives 0x00010000 and 0.9642 gives 63190 (0xF6D6). The step through
// int32_t keeps negative values in two's complement.
std::uint32_t s15fixed16(double value) {
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(value * 65536.0)));
}

std::string xyz_tag(double x, double y, double z) {
  std::string tag;
  put_sig(tag, "XYZ ");
  put_u32(tag, 0);
  put_u32(tag, s15fixed16(x));
  put_u32(tag, s15fixed16(y));
  put_u32(tag, s15fixed16(z));
  return tag;
}

std::string description_tag(std::string_view text) {
  std::string tag;
  put_sig(tag, "desc");
  put_u32(tag, 0);
  // The count includes the closing NUL: 17 characters are written as 18.
  put_u32(tag, static_cast<std::uint32_t>(text.size() + 1));
  tag += text;
  tag += '\0';
  put_u32(tag, 0);  // Unicode language
  put_u32(tag, 0);  // Unicode count: none
  put_u16(tag, 0);  // ScriptCode code
  tag += '\0';      // ScriptCode count
  tag.append(67, '\0');
  return tag;
}

std::string text_tag(std::string_view text) {
  std::string tag;
  put_sig(tag, "text");
  put_u32(tag, 0);
  tag += text;
  tag += '\0';
  return tag;
}

// The sRGB transfer function, sampled at 42 evenly spaced points; ICC readers
// interpolate between them.
std::string tone_curve_tag() {
  constexpr int points = 42;
  std::string tag;
  put_sig(tag, "curv");
  put_u32(tag, 0);
  put_u32(tag, points);
  for (int i = 0; i < points; ++i) {
    const double v = static_cast<double>(i) / (points - 1);
    // Only points 0 and 1 fall in the linear part: 1/41 is about 0.0244 and is stored as 124.
    // Point 41 gives exactly 65535.
    const double linear = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    put_u16(tag, static_cast<std::uint16_t>(std::lround(linear * 65535.0)));
  }
  return tag;
}

std::string build_profile() {
  struct Tag {
    char sig[5];
    std::string data;
  };
  const std::string curve = tone_curve_tag();
  // Colorants adapted to the D50 connection space (Bradford), as in the
  // published sRGB profiles.
  const Tag tags[] = {
      {"desc", description_tag("sRGB IEC61966-2.1")},
      {"cprt", text_tag("Public Domain")},
      {"wtpt", xyz_tag(0.9642, 1.0, 0.8249)},
      {"rXYZ", xyz_tag(0.436066, 0.222488, 0.013916)},
      {"gXYZ", xyz_tag(0.385147, 0.716873, 0.097076)},
      {"bXYZ", xyz_tag(0.143066, 0.060608, 0.714096)},
  };
  const char* curve_sigs[] = {"rTRC", "gTRC", "bTRC"};
  constexpr std::size_t tag_count = std::size(tags) + 3;

  std::string table;
  std::string data;
  // Offsets count from the start of the profile, so the first block lies behind header, tag count
  // and table: 128 + 4 + 12 * 9 = 240.
  std::uint32_t offset = static_cast<std::uint32_t>(128 + 4 + 12 * tag_count);
  auto add = [&](const char* sig, const std::string& bytes, bool store) {
    table.append(sig, 4);
    put_u32(table, offset);
    put_u32(table, static_cast<std::uint32_t>(bytes.size()));
    if (store) {
      data += bytes;
      while (data.size() % 4 != 0) data += '\0';
      offset = static_cast<std::uint32_t>(128 + 4 + 12 * tag_count + data.size());
    }
  };
  for (const Tag& tag : tags) add(tag.sig, tag.data, true);
  // The three channels share one curve: the first entry stores it, the other
  // two point at the same bytes.
  const std::uint32_t curve_offset = offset;
  // The bytes are appended on the last pass. All three entries can name their place beforehand
  // because nothing else is appended in between.
  for (int i = 0; i < 3; ++i) {
    offset = curve_offset;
    add(curve_sigs[i], curve, i == 2);
  }

  std::string header;
  const auto size = static_cast<std::uint32_t>(128 + 4 + table.size() + data.size());
  put_u32(header, size);
  put_u32(header, 0);           // preferred CMM
  put_u32(header, 0x02100000);  // version 2.1
  put_sig(header, "mntr");
  put_sig(header, "RGB ");
  put_sig(header, "XYZ ");
  // A constant creation date keeps the profile's bytes the same in every run.
  for (std::uint16_t part : {2000, 1, 1, 0, 0, 0}) put_u16(header, part);
  put_sig(header, "acsp");
  put_u32(header, 0);  // platform
  put_u32(header, 0);  // flags
  put_u32(header, 0);  // manufacturer
  put_u32(header, 0);  // model
  put_u32(header, 0);  // attributes
  put_u32(header, 0);
  put_u32(header, 0);  // rendering intent: perceptual
  put_u32(header, s15fixed16(0.9642));
  put_u32(header, s15fixed16(1.0));
  put_u32(header, s15fixed16(0.8249));
  put_u32(header, 0);  // creator
  header.resize(128, '\0');

  std::string profile = header;
  put_u32(profile, static_cast<std::uint32_t>(tag_count));
  profile += table;
  profile += data;
  return profile;
}

}  // namespace

std::string_view srgb_icc_profile() {
  // Static, so the returned view stays valid after the call.
  static const std::string profile = build_profile();
  return profile;
}

}  // namespace vb
