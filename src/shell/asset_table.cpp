/*
 * Serves files held compressed in memory: a lookup by exact path, then a streaming Brotli decode
 * into a fresh string on every read, with no cache. The table only views the caller's array, so
 * that array must outlive it and any pointer find returns. The content type is worked out
 * separately, from the path alone.
 */
#include "shell/asset_table.hpp"

#include <brotli/decode.h>

#include <array>
#include <memory>

#include "core/text.hpp"

namespace vb {

const EmbeddedAsset* AssetTable::find(std::string_view path) const {
  for (const EmbeddedAsset& asset : assets_) {
    if (asset.path == path) return &asset;
  }
  return nullptr;
}

std::optional<std::string> AssetTable::read(std::string_view path) const {
  const EmbeddedAsset* asset = find(path);
  if (asset == nullptr) return std::nullopt;
  auto bytes = brotli_decompress(asset->compressed);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

Result<std::string> brotli_decompress(std::span<const unsigned char> compressed) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return fail("out of memory");
  std::string out;
  std::array<std::uint8_t, 1 << 16> buffer;
  // The whole input is offered in the first call; the decoder advances next_in and available_in
  // itself, so they live outside the loop while the output window is reset each round.
  std::size_t available_in = compressed.size();
  const std::uint8_t* next_in = compressed.data();
  for (;;) {
    std::size_t available_out = buffer.size();
    std::uint8_t* next_out = buffer.data();
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // Appended before the result is examined, because the last, successful round can also carry
    // bytes.
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) return out;
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // No further input exists, so a wish for more means the data ended early; empty input ends
    // here too.
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return fail("truncated Brotli stream");
    return fail(BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())));
  }
}

std::string_view mime_type_for(std::string_view path) {
  struct Entry {
    std::string_view extension;
    std::string_view type;
  };
  static constexpr std::array types{
      Entry{".html", "text/html; charset=utf-8"},
      Entry{".css", "text/css; charset=utf-8"},
      Entry{".js", "text/javascript; charset=utf-8"},
      Entry{".mjs", "text/javascript; charset=utf-8"},
      Entry{".json", "application/json"},
      Entry{".wasm", "application/wasm"},
      Entry{".woff2", "font/woff2"},
      Entry{".svg", "image/svg+xml"},
      Entry{".png", "image/png"},
      Entry{".ico", "image/x-icon"},
      Entry{".txt", "text/plain; charset=utf-8"},
      Entry{".md", "text/markdown; charset=utf-8"},
      Entry{".gz", "application/gzip"},
  };
  // Lowercased first, so "/A.PNG" matches ".png". Only the ending counts: "/app.js.gz" is gzip,
  // and "/fonts/LICENSE" is plain text.
  const std::string lower = ascii_lower(path);
  for (const Entry& entry : types) {
    if (lower.ends_with(entry.extension)) return entry.type;
  }
  if (lower.ends_with("/license")) return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

}  // namespace vb
