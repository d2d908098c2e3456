#include "send/folder_delivery.hpp"

#include "core/io_error.hpp"
#include "core/white_space.hpp"
#include "platform/file_copy.hpp"
#include "platform/known_folders.hpp"

namespace vb {
namespace {

std::string file_error(const std::error_code& error) { return "err.dest_file:" + io_error_text(error); }

// Tries name, name_2, name_3, ... until a copy creates a new file. Creating
// and testing in one step keeps two saves running at once from choosing the
// same name, and a dangling link counts as taken instead of being written
// through.
Result<std::filesystem::path> copy_renamed(const std::filesystem::path& file, const std::filesystem::path& folder,
                                           const std::string& name) {
  for (std::uint32_t n = 1;; ++n) {
    const std::filesystem::path target = folder / rename_candidate(name, n);
    const std::error_code failed = copy_to_new_file(file, target);
    if (!failed) return target;
    if (failed != std::errc::file_exists) return fail(file_error(failed));
    // Past 2^32 - 1 names the folder is beyond any use; the copy stops.
    if (n == UINT32_MAX) return fail(file_error(std::make_error_code(std::errc::file_exists)));
  }
}

}  // namespace

Delivered deliver_to_folder(const Folder& settings, const std::vector<std::filesystem::path>& files) {
  if (trim_white_space(settings.path).empty()) return fail("err.dest_config:path");
  // Used as configured: a trailing blank is part of the folder's name.
  const std::filesystem::path folder(settings.path);
  std::error_code created;
  std::filesystem::create_directories(folder, created);
  if (created) return fail(file_error(created));

  std::vector<DeliveredItem> items;
  items.reserve(files.size());
  for (const std::filesystem::path& file : files) {
    (void)VB_TRY(file_name_text(file));
    // The name's own bytes, not its text: a name that is not UTF-8 keeps them.
    const std::string name = file_name_of(file)->native();
    std::filesystem::path target = folder / name;
    if (settings.on_exists == OnExists::rename) {
      target = VB_TRY(copy_renamed(file, folder, name));
    } else if (const std::error_code failed = copy_over_file(file, target)) {
      return fail(file_error(failed));
    }
    items.push_back({path_text(file), path_text(target), std::nullopt});
  }
  return items;
}

}  // namespace vb
