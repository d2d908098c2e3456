// Which download address the language install uses: only a loopback address
// given by the test hook replaces the release base.
#include "output/ocr_languages.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// The result keeps the case of the given text, although scheme and host match in any case.
// Trailing slashes all go, so "/Models//" becomes "/Models" and a path can be appended with a
// single slash.
TEST(OcrModelBase, LoopbackAddressesReplaceTheReleaseBase) {
  const std::pair<const char*, const char*> taken[] = {
      {"http://127.0.0.1:8080/models", "http://127.0.0.1:8080/models"},
      {"https://127.0.0.1/models/", "https://127.0.0.1/models"},
      {"http://localhost:9000", "http://localhost:9000"},
      {"HTTP://LocalHost:9000/Models//", "HTTP://LocalHost:9000/Models"},
      {"http://[::1]:8080/x", "http://[::1]:8080/x"},
      {"https://[::1]", "https://[::1]"},
  };
  for (const auto& [configured, base] : taken) EXPECT_EQ(vb::ocr_model_base(configured), base) << configured;
}

// A refused address is no error: the release base is used in its place. The host must match as a
// whole, so a longer name that merely starts with a loopback address, a user part before "@", a
// port with a non-digit or no digits, and an IPv6 address without complete brackets all fail.
TEST(OcrModelBase, EverythingElseIsIgnored) {
  const char* ignored[] = {
      "",
      "127.0.0.1:8080",
      "ftp://127.0.0.1/models",
      "file:///tmp/models",
      "https://example.org/models",
      "http://127.0.0.2/models",
      "http://localhost.example.org/models",
      "http://127.0.0.1.example.org/",
      "http://127.0.0.1@example.org/models",
      "http://example.org@127.0.0.1/models",
      "http://[::1/models",
      "http://[::2]:80/models",
      "http://127.0.0.1:80x/models",
      "http://127.0.0.1:/models",
      "http://::1/models",
      " http://127.0.0.1/models",
  };
  for (const char* configured : ignored) {
    EXPECT_EQ(vb::ocr_model_base(configured), vb::ocr_model_base_url) << configured;
  }
  // Null is accepted and means that no address was given.
  EXPECT_EQ(vb::ocr_model_base(nullptr), vb::ocr_model_base_url);
}

}  // namespace
