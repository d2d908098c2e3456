#pragma once
// The package type that the packaging step wrote into this executable.
#include <string>

namespace vb {

// The marker: 32 bytes, the ASCII "VLPKGTYPE:" and then the type padded with
// NUL bytes. An unmarked build holds the prefix and 22 NUL bytes; packaging
// finds exactly that field in a copy of the executable and writes the type
// into it (packaging/mark-package-type).
inline constexpr std::size_t package_marker_size = 32;
inline constexpr std::size_t package_marker_prefix_size = 10;

// "deb", "rpm", "AppImage", "pacman", "msi", "nsis", or empty when unmarked.
std::string recorded_package_type();

}  // namespace vb
