#pragma once
// Delivery of one save run's files to one destination of the profile: the
// single entry for the save job, dispatching on the destination's kind.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "secrets/secret_store.hpp"
#include "settings/destination.hpp"

namespace vb {

// One delivered file.
struct DeliveredItem {
  std::string file;    // the local path as text
  std::string target;  // where it went; its meaning depends on the kind
  std::optional<std::uint64_t> document_id;  // Paperless-ngx only

  bool operator==(const DeliveredItem&) const = default;
};

// What a save run fixes once for all of its deliveries.
struct DeliveryContext {
  // Where the secret store keeps its fallback file (and, on Linux, the key
  // that protects it): the kinds that log in look their secrets up there.
  SecretPlaces secrets_dir;
  std::string date;  // the save date, "%Y-%m-%d": the value of "{date}"
};

using Delivered = Result<std::vector<DeliveredItem>>;

// One item per file, in file order, or one error string: a kind that fails
// after some files went out reports only the error (what went out stays).
// An empty file list answers an empty list before anything is checked or
// started.
Delivered send_to_destination(const Destination& destination, const std::vector<std::filesystem::path>& files,
                              const DeliveryContext& context);

// The items of a kind whose every file goes to the same `target`.
std::vector<DeliveredItem> delivered_items(const std::vector<std::filesystem::path>& files, const std::string& target);

// {"file": ..., "target": ..., "document_id": number or null}, in that order.
nlohmann::ordered_json delivered_item_json(const DeliveredItem& item);

// The file paths as texts, U+FFFD for bytes that are not UTF-8.
std::vector<std::string> file_path_texts(const std::vector<std::filesystem::path>& files);

// The paths as handed to another program: absolute, since a relative one
// could start with "-" (a save-as name, a barcode value) and be read as an
// option, and in their own bytes, so the program opens the very file.
std::vector<std::string> program_argument_paths(const std::vector<std::filesystem::path>& files);

// "{name}" (the file name's stem), then "{date}", then "{n}" filled in turn,
// each pass over the text the previous one left. Other braces stay.
std::string expand_name_template(std::string_view name_template, const std::filesystem::path& file, std::uint64_t n,
                                 std::string_view date);

// The name to try at attempt n when the target is taken: unchanged below 2,
// else "_n" before the last extension (scan.pdf, 2 → scan_2.pdf; README, 2 →
// README_2; .profile, 2 → .profile_2).
std::string rename_candidate(std::string_view name, std::uint32_t n);

// The path's last component when it is a name (not ".", "..", a root).
std::optional<std::filesystem::path> file_name_of(const std::filesystem::path& path);

// The path's last component as text, or "err.dest_file:<path>" when it has
// none (a root, a path ending in "..").
Result<std::string> file_name_text(const std::filesystem::path& path);

// A failed start of `program`: "err.dest_unavailable:<program>" when it was
// not found, else "err.dest_failed:<program>: <system text>".
std::string process_start_error(std::string_view program, const std::error_code& error);

}  // namespace vb
