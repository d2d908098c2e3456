#include "settings/profile_export.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>
#include <utility>

#include "core/atomic_file.hpp"
#include "core/json_path.hpp"
#include "core/json_text.hpp"

namespace vb {
namespace {

constexpr std::string_view secret_suffix = "_secret";
// Marks the file as this program's export, in the format's first version.
constexpr int export_format_version = 1;
constexpr mode_t new_file_mode = 0644;

// Replacing a file through a rename must not turn a link the user chose into
// a plain file, nor change who may read an export that is already there.
std::pair<std::filesystem::path, mode_t> replacement_target(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path target = path;
  if (std::filesystem::is_symlink(path, error)) {
    if (auto resolved = std::filesystem::weakly_canonical(path, error); !error) target = std::move(resolved);
  }
  struct stat status {};
  if (::stat(target.c_str(), &status) == 0 && S_ISREG(status.st_mode)) return {target, status.st_mode & 07777};
  return {target, new_file_mode};
}

}  // namespace

void clear_secret_refs(Json& value) {
  if (value.is_array()) {
    for (Json& element : value) clear_secret_refs(element);
  } else if (value.is_object()) {
    for (auto member = value.begin(); member != value.end(); ++member) {
      if (std::string_view(member.key()).ends_with(secret_suffix)) {
        *member = "";
      } else {
        clear_secret_refs(*member);
      }
    }
  }
}

Json profile_export_document(Json profiles) {
  clear_secret_refs(profiles);
  Json document = Json::object();
  document["profiles"] = std::move(profiles);
  document["vellobar"] = export_format_version;
  return document;
}

Status export_profiles(std::string_view path, Json profiles) {
  VB_TRY(json_path_check(path));
  const std::string text = sorted_json_text(profile_export_document(std::move(profiles)));
  auto [target, mode] = replacement_target(std::filesystem::path(path));
  auto file = VB_TRY(AtomicFile::create(target, mode));
  VB_TRY(file.write(text));
  return file.commit();
}

}  // namespace vb
