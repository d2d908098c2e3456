#pragma once
// How the code that sends or writes with a secret reaches the secret store:
// by name, at the moment of use. The store answers the value, or
// "err.dest_secret:" followed by the name when it has none.
#include <functional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace vb {

using SecretLookup = std::function<Result<std::string>(std::string_view name)>;

}  // namespace vb
