#pragma once
// The front end's files as the program carries them: each a path with a
// leading "/" and its bytes Brotli-compressed; decompressed on delivery.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace vb {

struct EmbeddedAsset {
  std::string_view path;  // "/index.html"
  std::span<const unsigned char> compressed;
};

class AssetTable {
 public:
  explicit AssetTable(std::span<const EmbeddedAsset> assets) : assets_(assets) {}

  // Exact path with its leading "/"; nothing when absent.
  const EmbeddedAsset* find(std::string_view path) const;
  // The asset's bytes, decompressed; nothing when absent or undecodable.
  std::optional<std::string> read(std::string_view path) const;
  std::span<const EmbeddedAsset> entries() const { return assets_; }

 private:
  std::span<const EmbeddedAsset> assets_;
};

Result<std::string> brotli_decompress(std::span<const unsigned char> compressed);

// The Content-Type for a served file, chosen by its extension.
std::string_view mime_type_for(std::string_view path);

}  // namespace vb
