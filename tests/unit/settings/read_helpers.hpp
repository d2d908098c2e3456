#pragma once
#include <gtest/gtest.h>

#include <string>

#include "core/json.hpp"
#include "core/result.hpp"

namespace vb::test {

inline Json parse(const std::string& text) {
  auto value = parse_json(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : Json();
}

// The failure text of a reading, or "<accepted>" when it succeeded.
template <class T>
std::string error_of(const Result<T>& result) {
  return result ? std::string("<accepted>") : result.error();
}

}  // namespace vb::test
