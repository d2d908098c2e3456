#pragma once
// Output file names: document, part and page names, extensions, and what
// happens when a name is already taken.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/profile_choices.hpp"

namespace vb {

// File names on Linux file systems may hold 255 bytes; names are cut to this
// many before suffixes (" (2)", "_001_2", ".pdf") are added.
inline constexpr std::size_t max_name_bytes = 200;

// The first 100 characters, with controls, U+007F..U+009F and <>:"/\|?*
// replaced by "_".
std::string sanitize_file_name(std::string_view text);
// The name a barcode value gives a document, or none when it yields nothing usable.
std::optional<std::string> barcode_file_name(std::string_view value);
// At most max_name_bytes bytes, cut on a character boundary.
std::string limit_name_bytes(std::string_view name);

// Document k (1-based) of `count`: the barcode name when asked for and usable,
// else base_NNN for several documents, else the base name.
std::string document_name(std::string_view base_name, const std::optional<std::string>& barcode_value,
                          bool barcode_filename, std::size_t k, std::size_t count);
// "<name>_<n>" when there is more than one, else the name.
std::string numbered_name(std::string_view name, std::size_t n, std::size_t count);

struct CollisionContext {
  std::filesystem::path folder;
  Choice<ExistingFile> on_exists;
  std::string stamp;      // six digits HHMMSS from the front end
};

std::filesystem::path next_free_numbered_name(const std::filesystem::path& folder, std::string_view name,
                                              std::string_view extension);
std::filesystem::path resolve_name_collision(const std::vector<std::filesystem::path>& written_paths,
                                             const CollisionContext& context, std::string_view name,
                                             std::string_view extension);

}  // namespace vb
