#pragma once
// A private page folder per test and helpers to read data URLs back.
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/base64.hpp"

namespace vb::test {

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    char pattern[] = "/tmp/vb-shell-test-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
    path = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

// The bytes of a "data:<mime>;base64," URL; throws when the URL is not of
// that form or its text is not canonical standard Base64 on one line.
inline std::string data_url_bytes(std::string_view url, std::string_view mime) {
  const std::string prefix = "data:" + std::string(mime) + ";base64,";
  if (!url.starts_with(prefix)) throw std::runtime_error("not a " + std::string(mime) + " data URL");
  std::optional<std::string> bytes = base64_decode(url.substr(prefix.size()));
  if (!bytes) throw std::runtime_error("not standard Base64");
  return std::move(*bytes);
}

}  // namespace vb::test
