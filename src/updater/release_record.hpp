#pragma once
// What the program reads of the release server's latest-release record.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json_fwd.hpp"

namespace vb {

// "tag_name" when the record is an object and that value is a string, else
// the empty text (which no version parses from).
std::string release_tag(const Json& record);

// The "browser_download_url" of the first element of "assets" whose "name" is
// `name`, byte for byte; none when "assets" is no array, no element matches,
// or the first match's address is no string.
std::optional<std::string> release_asset_url(const Json& record, std::string_view name);

// The "size" of that same first element when it is a whole number above 0,
// else none (a record need not give it).
std::optional<std::uint64_t> release_asset_size(const Json& record, std::string_view name);

}  // namespace vb
