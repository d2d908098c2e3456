/*
 * Reads the tag and the file addresses from a parsed release record without relying on its shape.
 * Presence and type are checked before a value is taken, so an unexpected record gives an empty
 * result instead of an exception.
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

std::optional<std::string> release_asset_url(const Json& record, std::string_view name) {
  if (!record.is_object()) return std::nullopt;
  const auto assets = record.find("assets");
  if (assets == record.end() || !assets->is_array()) return std::nullopt;
  for (const Json& asset : *assets) {
    // A malformed element is passed over, so a later one can still match.
    if (!asset.is_object()) continue;
    const auto asset_name = asset.find("name");
    if (asset_name == asset.end() || !asset_name->is_string() ||
        asset_name->get_ref<const std::string&>() != name) {
      continue;
    }
    const auto url = asset.find("browser_download_url");
    if (url == asset.end() || !url->is_string()) return std::nullopt;
    return url->get_ref<const std::string&>();
  }
  return std::nullopt;
}

}  // namespace vb
