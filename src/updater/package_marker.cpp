#include "updater/package_marker.hpp"

namespace vb {

// Volatile, so the compiler cannot fold the unmarked contents into the code
// that reads them: the bytes are read from the executable as packaging left
// them. External and used, so the field is kept even though nothing else
// refers to it. The prefix is written nowhere else in the program, so the
// packaging step finds exactly one field.
extern const volatile char package_type_marker[package_marker_size];
[[gnu::used]] const volatile char package_type_marker[package_marker_size] = "VLPKGTYPE:";

std::string recorded_package_type() {
  std::string type;
  for (std::size_t i = package_marker_prefix_size; i < package_marker_size; ++i) {
    const char c = package_type_marker[i];
    if (c == '\0') break;
    type.push_back(c);
  }
  return type;
}

}  // namespace vb
