#pragma once
// Errors are values: every fallible function answers Result<T>, whose error is
// the one user-facing error string of the failure.
#include <expected>
#include <string>
#include <utility>

namespace vb {

template <class T>
using Result = std::expected<T, std::string>;
using Status = Result<void>;

inline std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

namespace detail {
template <class T>
T take_value(std::expected<T, std::string>&& r) { return std::move(*r); }
inline void take_value(std::expected<void, std::string>&&) {}
}  // namespace detail

}  // namespace vb

// VB_TRY(expr): the value of a Result, or return its error from the enclosing
// function. Keeps the happy path reading top to bottom.
#define VB_TRY(...)                                                            \
  __extension__({                                                              \
    auto vb_try_result_ = (__VA_ARGS__);                                       \
    if (!vb_try_result_) return std::unexpected(std::move(vb_try_result_).error()); \
    ::vb::detail::take_value(std::move(vb_try_result_));                       \
  })
