#pragma once
// 64-bit FNV-1a digests that pin an image byte for byte, for the tests that
// guard faster code paths against any change in their results.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "imaging/image.hpp"

namespace vb::test {

class Fnv1a {
 public:
  void add(std::uint8_t byte) {
    hash_ ^= byte;
    hash_ *= 0x100000001b3ull;
  }
  void add32(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) add(static_cast<std::uint8_t>(value >> shift));
  }
  void add(std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) add(byte);
  }
  std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = 0xcbf29ce484222325ull;
};

// Size, layout and every sample.
inline std::uint64_t fnv1a(const Image& image) {
  Fnv1a hash;
  for (const std::uint32_t field : {image.width, image.height, static_cast<std::uint32_t>(image.format)}) {
    hash.add32(field);
  }
  hash.add(image.pixels);
  return hash.value();
}

inline std::string hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace vb::test
