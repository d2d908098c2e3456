#pragma once
// The four built-in stamp faces (Liberation Sans 2.1 Regular, Bold, Italic and
// Bold Italic, TrueType), embedded into the program when it is built.
#include <cstddef>
#include <cstdint>
#include <span>

namespace vb {

inline constexpr std::size_t builtin_face_count = 4;

// The font file of face `index` = bold + 2 × italic; an index beyond the table
// gives the regular face.
std::span<const std::uint8_t> builtin_face(std::size_t index);

}  // namespace vb
