#pragma once
// URLs as the eSCL client writes them: parsed and serialised by one parser, so
// error texts, job URLs and USB request targets agree.
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace vb {

// The normal serialised form: default ports dropped, an empty path written "/".
Result<std::string> normalize_url(std::string_view url);

// The normal form with any password removed, for texts the user sees.
Result<std::string> display_url(std::string_view url);

// The path, and "?" with the query when there is one; the fragment is dropped.
Result<std::string> request_target(std::string_view url);

// A reference (absolute URL, absolute path or relative path) resolved against
// an absolute base, in the normal serialised form.
Result<std::string> resolve_url(std::string_view base, std::string_view reference);

}  // namespace vb
