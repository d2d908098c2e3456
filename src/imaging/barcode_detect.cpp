#include "imaging/barcode_detect.hpp"

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "core/saturate.hpp"
#include "core/text.hpp"
#include "imaging/barcode_search.hpp"
#include "imaging/convert.hpp"
#include "imaging/resize.hpp"

namespace vb {
namespace {

constexpr std::uint32_t default_max_dim = 2400;

// The decoder's format of each row of barcode_format_names, in the same order.
constexpr std::array<ZXing::BarcodeFormat, barcode_format_names.size()> decoder_formats = {
    ZXing::BarcodeFormat::QRCode,  ZXing::BarcodeFormat::DataMatrix, ZXing::BarcodeFormat::PDF417,
    ZXing::BarcodeFormat::Aztec,   ZXing::BarcodeFormat::Code128,    ZXing::BarcodeFormat::Code39,
    ZXing::BarcodeFormat::Code93,  ZXing::BarcodeFormat::EAN13,      ZXing::BarcodeFormat::EAN8,
    ZXing::BarcodeFormat::UPCA,    ZXing::BarcodeFormat::UPCE,       ZXing::BarcodeFormat::ITF,
    ZXing::BarcodeFormat::Codabar,
};

// The second pass (see barcode_search.hpp). Data Matrix strips are centred on
// every strip_step-th row and reach strip_reach rows up and down, so symbols
// up to strip_reach rows high are seen whole; a half-size copy serves the
// taller ones. Aztec windows reach this many modules from a bull's-eye, enough
// for the largest full-range symbol (151 modules).
constexpr int strip_step = 50;
constexpr int strip_reach = 150;
constexpr float aztec_reach_modules = 80;
constexpr int aztec_min_reach = 60;
constexpr int aztec_max_reach = 800;
constexpr std::size_t max_bullseyes = 64;

// The row of the name table of a decoder format, if it has one.
std::optional<std::size_t> row_of(ZXing::BarcodeFormat format) {
  for (std::size_t i = 0; i < decoder_formats.size(); ++i) {
    if (decoder_formats[i] == format) return i;
  }
  return std::nullopt;
}

ZXing::BarcodeFormats decoder_set(const BarcodeFormatSet& set) {
  ZXing::BarcodeFormats formats;
  for (std::size_t i = 0; i < decoder_formats.size(); ++i) {
    if (set.test(i)) formats |= decoder_formats[i];
  }
  return formats;
}

ZXing::DecodeHints hints_for(const BarcodeFormatSet& wanted, ZXing::Binarizer binarizer) {
  ZXing::DecodeHints hints;
  hints.setFormats(decoder_set(wanted));
  hints.setTryHarder(true);
  // ZXing 1.4's downscaled pass fails an assertion on EAN-8 and ITF symbols and
  // aborts the whole process, taking every unsaved page of a scan with it.
  hints.setTryDownscale(false);
  hints.setBinarizer(binarizer);
  return hints;
}

// A decoder result; its points map to the working image by
// point * scale + offset.
struct Decoded {
  std::string text;
  std::string_view format;
  ZXing::Position position;
  float offset_x = 0;
  float offset_y = 0;
  float scale = 1;
};

struct Placement {
  float offset_x = 0;
  float offset_y = 0;
  float scale = 1;
};

// A QR code without an ECI holds ISO-8859-1 text by its standard, yet the
// decoder guesses, and reads such text as Shift_JIS or as nothing when the
// bytes happen to fit that. Bytes that are valid UTF-8 are left to the guess,
// as many writers put UTF-8 into QR codes without saying so; Kanji segments
// keep their own character set either way.
void read_default_character_set(ZXing::Result& result) {
  if (result.hasECI()) return;
  const ZXing::ByteArray& bytes = result.bytes();
  if (is_valid_utf8({reinterpret_cast<const char*>(bytes.data()), bytes.size()})) return;
  result.setCharacterSet("ISO-8859-1");
}

// Appends the symbols of the wanted formats that the decoder finds in `view`.
void decode_into(const ZXing::ImageView& view, const BarcodeFormatSet& wanted, ZXing::Binarizer binarizer,
                 Placement placement, std::vector<Decoded>& out) {
  for (ZXing::Result& result : ZXing::ReadBarcodes(view, hints_for(wanted, binarizer))) {
    if (!result.isValid()) continue;
    const auto row = row_of(result.format());
    if (!row || !wanted.test(*row)) continue;
    if (result.format() == ZXing::BarcodeFormat::QRCode) read_default_character_set(result);
    out.push_back({result.text(), barcode_format_names[*row].name, result.position(), placement.offset_x,
                   placement.offset_y, placement.scale});
  }
}

ZXing::ImageView view_of(const Image& grey) {
  return {grey.pixels.data(), static_cast<int>(grey.width), static_cast<int>(grey.height), ZXing::ImageFormat::Lum};
}

void decode_data_matrix_strips(const Image& grey, float scale, std::vector<Decoded>& out) {
  BarcodeFormatSet wanted;
  wanted.set(static_cast<std::size_t>(BarcodeSymbology::data_matrix));
  const Image bits = binarise_locally(grey);
  // White margins let strips centre on the first and last rows too.
  const Image padded = padded_window(bits, 0, -strip_reach, bits.width, bits.height + 2 * strip_reach);
  const ZXing::ImageView view = view_of(padded);
  for (int centre = 0; centre < static_cast<int>(bits.height); centre += strip_step) {
    const Placement placement{0, static_cast<float>(centre - strip_reach) * scale, scale};
    decode_into(view.cropped(0, centre, static_cast<int>(padded.width), 2 * strip_reach + 1), wanted,
                ZXing::Binarizer::BoolCast, placement, out);
  }
}

void decode_aztec_windows(const Image& grey, std::vector<Decoded>& out) {
  BarcodeFormatSet wanted;
  wanted.set(static_cast<std::size_t>(BarcodeSymbology::aztec));
  const Image bits = binarise_locally(grey);
  for (const BullseyeCandidate& candidate : find_bullseyes(bits, max_bullseyes)) {
    const int reach = std::clamp(round_saturate<int>(aztec_reach_modules * candidate.module), aztec_min_reach,
                                 aztec_max_reach);
    const auto side = static_cast<std::uint32_t>(2 * reach + 1);
    const Image window = padded_window(bits, candidate.x - reach, candidate.y - reach, side, side);
    const Placement placement{static_cast<float>(candidate.x - reach), static_cast<float>(candidate.y - reach), 1};
    decode_into(view_of(window), wanted, ZXing::Binarizer::BoolCast, placement, out);
  }
}

std::vector<Decoded> decode(const Image& grey, const BarcodeFormatSet& requested) {
  std::vector<Decoded> found;
  decode_into(view_of(grey), requested, ZXing::Binarizer::LocalAverage, {}, found);
  if (requested.test(static_cast<std::size_t>(BarcodeSymbology::data_matrix))) {
    decode_data_matrix_strips(grey, 1, found);
    if (grey.height > 2 * strip_reach && grey.width > 1) {
      decode_data_matrix_strips(resize(grey, grey.width / 2, grey.height / 2, ResizeFilter::triangle),
                                static_cast<float>(grey.width) / static_cast<float>(grey.width / 2), found);
    }
  }
  if (requested.test(static_cast<std::size_t>(BarcodeSymbology::aztec))) decode_aztec_windows(grey, found);
  return found;
}

BarcodeHit hit_of(const Decoded& decoded, float scale) {
  float x0 = std::numeric_limits<float>::max(), y0 = x0;
  float x1 = -std::numeric_limits<float>::max(), y1 = x1;
  for (const auto& point : decoded.position) {
    const float x = static_cast<float>(point.x) * decoded.scale + decoded.offset_x;
    const float y = static_cast<float>(point.y) * decoded.scale + decoded.offset_y;
    if (!std::isnan(x)) x0 = std::min(x0, x), x1 = std::max(x1, x);
    if (!std::isnan(y)) y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  return {decoded.text, std::string(decoded.format), x0 * scale, y0 * scale, (x1 - x0) * scale, (y1 - y0) * scale};
}

}  // namespace

std::vector<BarcodeHit> detect_barcodes(const Image& page, const BarcodeQuery& query) {
  const BarcodeFormatSet requested = requested_barcode_formats(query);
  if (requested.none() || page.empty()) return {};
  const std::uint32_t limit = query.max_dim == 0 ? default_max_dim : query.max_dim;

  // Grey first, then the resize: the triangle filter and the luminance
  // weighting are both linear, so the order changes samples only by rounding,
  // and resizing one channel instead of three keeps colour pages in budget.
  std::optional<Image> grey_copy;
  if (page.format != PixelFormat::grey8) grey_copy = to_grey(page);
  const Image& grey_page = grey_copy ? *grey_copy : page;
  std::optional<Image> resized;
  if (std::max(page.width, page.height) > limit) {
    const double s = std::min(static_cast<double>(limit) / page.width, static_cast<double>(limit) / page.height);
    const auto width = std::max(round_saturate<std::uint32_t>(page.width * s), 1u);
    const auto height = std::max(round_saturate<std::uint32_t>(page.height * s), 1u);
    resized = resize(grey_page, width, height, ResizeFilter::triangle);
  }
  const Image& grey = resized ? *resized : grey_page;

  std::vector<Decoded> decoded;
  try {
    decoded = decode(grey, requested);
  } catch (...) {
    // The decoder is a library we do not own; whatever it throws means "no barcodes".
    return {};
  }

  const float scale = static_cast<float>(page.width) / static_cast<float>(grey.width);
  std::vector<BarcodeHit> hits;
  for (const Decoded& result : decoded) {
    const bool seen = std::any_of(hits.begin(), hits.end(), [&](const BarcodeHit& hit) {
      return hit.text == result.text && hit.format == result.format;
    });
    if (!seen) hits.push_back(hit_of(result, scale));
  }
  std::stable_sort(hits.begin(), hits.end(), [](const BarcodeHit& a, const BarcodeHit& b) {
    return a.y != b.y ? a.y < b.y : a.x < b.x;
  });
  return hits;
}

}  // namespace vb
