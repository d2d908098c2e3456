#pragma once
// One multi-page TIFF per document part: classic little-endian, one image per
// page in page order.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "core/atomic_file.hpp"
#include "core/result.hpp"
#include "imaging/image.hpp"
#include "imaging/page_kind.hpp"
#include "settings/profile_choices.hpp"

namespace vb {

struct TiffPage {
  // Gives the page's image when asked, so only one page is held at a time.
  std::function<Result<Image>()> load;
  PageKind kind = PageKind::Color;
  float dpi = 0;
};

// Compression by the profile's choice: deflate at level 6, none, or LZW.
// The path written: `path`, or where `next_name` moved it (see AtomicFile).
// Pages are loaded and compressed on `threads` threads (0: one per core)
// ahead of the writer; the bytes are the same for any count.
Result<std::filesystem::path> write_tiff(const std::filesystem::path& path, const std::vector<TiffPage>& pages,
                                         const Choice<TiffCompression>& compression, NextName next_name = {},
                                         std::size_t threads = 0);

}  // namespace vb
