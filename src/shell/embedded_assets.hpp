#pragma once
// The front end's files as this program embeds them (linked from vb_assets).
#include <span>

#include "shell/asset_table.hpp"

namespace vb {

std::span<const EmbeddedAsset> embedded_assets();

}  // namespace vb
