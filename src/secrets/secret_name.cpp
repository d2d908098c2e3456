/*
 * Checks a secret name byte by byte against explicit ASCII ranges, so neither locale nor UTF-8
 * letters widen the set.
 */
#include "secrets/secret_store.hpp"

namespace vb {

bool is_valid_secret_name(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (const char c : name) {
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                         c == '.' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

}  // namespace vb
