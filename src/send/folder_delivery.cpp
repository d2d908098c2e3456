#include "send/folder_delivery.hpp"

#include <sys/stat.h>

#include <cstdint>

#include "core/io_error.hpp"
#include "core/white_space.hpp"
#include "platform/file_copy.hpp"
#include "platform/known_folders.hpp"

namespace vb {
namespace {

std::string file_error(const std::string& io_text) { return "err.dest_file:" + io_text; }

// Tries name, name_2, name_3, ... until the copy gets a name no file had.
// Naming the finished copy without replacing keeps two saves running at once
// from taking the same name, and a dangling link counts as taken instead of
// being written through. Once a name proved taken, the names seen taken are
// passed over without trying them, however many there are.
Result<std::filesystem::path> copy_renamed(const std::filesystem::path& file, const std::filesystem::path& folder,
                                           const std::string& name) {
  std::uint32_t n = 1;
  const auto candidate = [&] { return folder / rename_candidate(name, n); };
  const auto taken = [](const std::filesystem::path& path) {
    struct stat status{};
    return ::lstat(path.c_str(), &status) == 0;
  };
  const NextName next_name = [&](const std::filesystem::path& lost) {
    // Past 2^32 - 1 names the folder is beyond any use; the copy stops.
    do {
      if (n == UINT32_MAX) return lost;
      ++n;
    } while (taken(candidate()));
    return candidate();
  };
  auto copied = copy_to_new_file(file, candidate(), next_name);
  if (!copied) return fail(file_error(copied.error()));
  return copied;
}

}  // namespace

Delivered deliver_to_folder(const Folder& settings, const std::vector<std::filesystem::path>& files) {
  if (trim_white_space(settings.path).empty()) return fail("err.dest_config:path");
  // Used as configured: a trailing blank is part of the folder's name.
  const std::filesystem::path folder(settings.path);
  std::error_code created;
  std::filesystem::create_directories(folder, created);
  if (created) return fail(file_error(io_error_text(created)));

  std::vector<DeliveredItem> items;
  items.reserve(files.size());
  for (const std::filesystem::path& file : files) {
    (void)VB_TRY(file_name_text(file));
    // The name's own bytes, not its text: a name that is not UTF-8 keeps them.
    const std::string name = file_name_of(file)->native();
    std::filesystem::path target = folder / name;
    if (settings.on_exists == OnExists::rename) {
      target = VB_TRY(copy_renamed(file, folder, name));
    } else if (const Status copied = copy_over_file(file, target); !copied) {
      return fail(file_error(copied.error()));
    }
    items.push_back({path_text(file), path_text(target), std::nullopt});
  }
  return items;
}

}  // namespace vb
