/*
 * Picks the tag and the address and size of a named file out of a release record, answering an
 * absent or mistyped member with an empty value. Each reader tests a member's presence and type
 * before converting it, because the JSON library throws on a wrong type. The address and size
 * readers both search through release_asset, so for one name they describe the same element.
 */
#include "updater/release_record.hpp"

#include "core/json.hpp"

namespace vb {

std::string release_tag(const Json& record) {
  if (!record.is_object()) return {};
  const auto tag = record.find("tag_name");
  if (tag == record.end() || !tag->is_string()) return {};
  return tag->get_ref<const std::string&>();
}

namespace {

// The first element of "assets" named `name`, byte for byte.
const Json* release_asset(const Json& record, std::string_view name) {
  if (!record.is_object()) return nullptr;
  const auto assets = record.find("assets");
  if (assets == record.end() || !assets->is_array()) return nullptr;
  for (const Json& asset : *assets) {
    if (!asset.is_object()) continue;
    const auto asset_name = asset.find("name");
    // The order matters: the end iterator must not be dereferenced, and get_ref needs a string.
    if (asset_name != asset.end() && asset_name->is_string() && asset_name->get_ref<const std::string&>() == name) {
      return &asset;
    }
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> release_asset_url(const Json& record, std::string_view name) {
  const Json* asset = release_asset(record, name);
  if (asset == nullptr) return std::nullopt;
  const auto url = asset->find("browser_download_url");
  if (url == asset->end() || !url->is_string()) return std::nullopt;
  return url->get_ref<const std::string&>();
}

std::optional<std::uint64_t> release_asset_size(const Json& record, std::string_view name) {
  const Json* asset = release_asset(record, name);
  if (asset == nullptr) return std::nullopt;
  // find is fine without a type test, as release_asset returns objects only.
  const auto size = asset->find("size");
  // A server that leaves the size at 0 (or writes no number) gives none:
  // no release file is empty.
  if (size == asset->end() || !size->is_number_unsigned()) return std::nullopt;
  const auto bytes = size->get<std::uint64_t>();
  if (bytes == 0) return std::nullopt;
  return bytes;
}

}  // namespace vb
