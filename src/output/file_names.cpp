/*
 * Turns document names and barcode text into output paths that fit the file system and keep clear
 * of files already there. Text from a barcode is sanitised, trimmed and cut to length before it
 * can replace the numbered base name. The finished name then goes through the collision rule,
 * which consults both the paths written in this run and the disk. Nothing here creates a file; the
 * functions keep no state, so the caller must pass in the written paths each time.
 */
#include "output/file_names.hpp"

#include <algorithm>
#include <cstdio>

#include "core/white_space.hpp"
#include "core/text.hpp"
#include "core/code_points.hpp"
#include "core/utf8.hpp"

namespace vb {
namespace {

// Links are not followed, so a dangling symbolic link still occupies its name.
bool path_taken(const std::filesystem::path& path) {
  std::error_code error;
  // Any failure to read metadata, a refused access included, counts as free.
  (void)std::filesystem::symlink_status(path, error);
  return !error;
}

// Only the part before the first dot counts, in any ASCII case: "nul.txt" and "Com1" match,
// "COM10" does not.
bool reserved_device_name(std::string_view text) {
  const std::string head = [&] {
    std::string upper(text.substr(0, text.find('.')));
    for (char& c : upper) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
  }();
  if (head == "CON" || head == "PRN" || head == "AUX" || head == "NUL") return true;
  return head.size() == 4 && (head.starts_with("COM") || head.starts_with("LPT")) && head[3] >= '0' && head[3] <= '9';
}

}  // namespace

std::string sanitize_file_name(std::string_view text) {
  std::string out;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size() && characters < 100; ++characters) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    // Clamped so that a sequence cut off at the end of the text is not read past it.
    const std::size_t length = std::min(utf8_sequence_length(lead), text.size() - i);
    const bool c1_control = lead == 0xC2 && length == 2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    const bool forbidden = lead < 0x20 || lead == 0x7F || c1_control ||
                           std::string_view("<>:\"/\\|?*").find(static_cast<char>(lead)) != std::string_view::npos;
    if (forbidden) out += '_';
    else out.append(text.substr(i, length));
    // Steps over the whole sequence, so a two-byte control yields a single "_".
    i += length;
  }
  return out;
}

std::string limit_name_bytes(std::string_view name) {
  if (name.size() <= max_name_bytes) return std::string(name);
  // Backs up while the first byte dropped is a continuation byte; otherwise the cut would split a
  // character.
  std::size_t end = max_name_bytes;
  while (end > 0 && is_utf8_continuation(static_cast<unsigned char>(name[end]))) --end;
  return std::string(name.substr(0, end));
}

std::optional<std::string> barcode_file_name(std::string_view value) {
  const std::string sanitized = sanitize_file_name(value);
  std::string_view text = trim_white_space(sanitized);
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.remove_suffix(1);
  while (!text.empty() && text.front() == '.') text.remove_prefix(1);
  if (text.find_first_not_of('_') == std::string_view::npos) return std::nullopt;
  std::string name = reserved_device_name(text) ? "_" : "";
  return name.append(text);
}

std::string document_name(std::string_view base_name, const std::optional<std::string>& barcode_value,
                          bool barcode_filename, std::size_t k, std::size_t count) {
  if (barcode_filename && barcode_value) {
    // No number is added here: documents sharing a barcode value get equal names, which
    // resolve_name_collision tells apart.
    if (auto name = barcode_file_name(*barcode_value)) return limit_name_bytes(*name);
  }
  const std::string base = limit_name_bytes(base_name);
  if (count <= 1) return base;
  char number[32];
  // Three digits are a minimum: 2 gives "_002", 1000 gives "_1000".
  std::snprintf(number, sizeof number, "_%03zu", k);
  return base + number;
}

std::string numbered_name(std::string_view name, std::size_t n, std::size_t count) {
  if (count <= 1) return std::string(name);
  return std::string(name) + "_" + std::to_string(n);
}

std::filesystem::path next_free_numbered_name(const std::filesystem::path& folder, std::string_view name,
                                              std::string_view extension) {
  const auto numbered = [&](std::uint64_t n) {
    std::string file(name);
    if (n > 1) file.append(" (").append(std::to_string(n)).append(")");
    return folder / file.append(".").append(extension);
  };
  std::filesystem::path candidate = numbered(1);
  // Numbering starts at 2: "scan.pdf", then "scan (2).pdf", "scan (3).pdf".
  for (std::uint64_t n = 2; path_taken(candidate); ++n) candidate = numbered(n);
  return candidate;
}

std::filesystem::path resolve_name_collision(const std::vector<std::filesystem::path>& written_paths,
                                             const CollisionContext& context, std::string_view name,
                                             std::string_view extension) {
  const std::filesystem::path candidate = context.folder / (std::string(name) + "." + std::string(extension));
  // A name this run already wrote is never replaced, whatever the rule.
  if (std::find(written_paths.begin(), written_paths.end(), candidate) != written_paths.end()) {
    return next_free_numbered_name(context.folder, name, extension);
  }
  const ExistingFile rule = context.on_exists.kind();
  if (rule == ExistingFile::overwrite) return candidate;
  if (rule == ExistingFile::timestamp) {
    // With "scan.pdf" taken and stamp 142530 the result is "scan_142530.pdf", or "scan_142530
    // (2).pdf" if that exists too.
    if (!path_taken(candidate)) return candidate;
    // The stamp comes from outside; it goes into a file name only sanitised.
    return next_free_numbered_name(context.folder, std::string(name) + "_" + sanitize_file_name(context.stamp), extension);
  }
  return next_free_numbered_name(context.folder, name, extension);
}

}  // namespace vb
