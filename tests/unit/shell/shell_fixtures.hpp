#pragma once
// A private page folder per test and helpers to read data URLs back.
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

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
// that form or holds anything outside the standard alphabet.
inline std::string data_url_bytes(std::string_view url, std::string_view mime) {
  const std::string prefix = "data:" + std::string(mime) + ";base64,";
  if (!url.starts_with(prefix)) throw std::runtime_error("not a " + std::string(mime) + " data URL");
  std::string_view text = url.substr(prefix.size());
  if (text.size() % 4 != 0) throw std::runtime_error("Base64 length");
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  std::size_t padding = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else if (c == '=' && i + 2 >= text.size()) { v = 0; ++padding; }
    else throw std::runtime_error("character outside the alphabet");
    bits = bits << 6 | static_cast<std::uint32_t>(v);
    if (++count == 4) {
      out.push_back(static_cast<char>(bits >> 16));
      out.push_back(static_cast<char>(bits >> 8));
      out.push_back(static_cast<char>(bits));
      bits = 0;
      count = 0;
    }
  }
  out.resize(out.size() - padding);
  return out;
}

}  // namespace vb::test
