#include "shell/save_job.hpp"

#include <chrono>
#include <cstdint>

#include "core/date_format.hpp"
#include "core/io_error.hpp"
#include "output/file_names.hpp"
#include "output/grouping.hpp"
#include "platform/known_folders.hpp"
#include "platform/open_path.hpp"
#include "secrets/secret_store.hpp"
#include "send/destination_loop.hpp"
#include "settings/pdf_security.hpp"
#include "settings/profile_choices.hpp"
#include "shell/session.hpp"

namespace vb {
namespace {

std::vector<DocumentGroup> documents_of(const std::vector<SavePage>& pages, const Profile& profile,
                                        const Session::Access& access) {
  std::vector<std::uint32_t> ids;
  ids.reserve(pages.size());
  for (const SavePage& page : pages) ids.push_back(page.id);
  const GroupingSettings settings{profile.split.kind(), profile.split_pages, profile.barcode_drop_separator};
  const auto first_barcode = [&access](std::uint32_t id) -> std::optional<std::string> {
    const StoredPage* stored = access.find(id);
    if (stored == nullptr || stored->barcodes.empty()) return std::nullopt;
    return stored->barcodes.front().text;
  };
  std::vector<DocumentGroup> documents;
  for (DocumentPositions& positions : group_documents(ids, settings, first_barcode)) {
    DocumentGroup group{{}, std::move(positions.barcode_value)};
    for (std::size_t position : positions.positions) group.pages.push_back(pages[position]);
    documents.push_back(std::move(group));
  }
  return documents;
}

}  // namespace

SaveTarget save_target(const std::filesystem::path& folder, const std::string& name, const std::optional<std::string>& path) {
  if (!path) return {folder, name};
  std::string text = *path;
  // "a/b/" names b, as "a/b" does.
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const std::filesystem::path chosen(text);
  const std::string last = chosen.filename().string();
  // A path ending in a root or ".." has no last component to name the files.
  const bool named = !last.empty() && last != "." && last != "..";
  // Only an empty path or a bare root has no parent; an empty parent counts:
  // "Report" is saved in the working folder. It is made absolute, since the
  // file list and the after-save action hand the paths on.
  const bool has_parent = !chosen.empty() && chosen != chosen.root_path();
  if (!has_parent) return {folder, named ? last : name};
  std::filesystem::path parent = chosen.parent_path();
  if (parent.empty()) {
    std::error_code error;
    parent = std::filesystem::current_path(error);
    if (error) parent = ".";
  }
  return {std::move(parent), named ? last : name};
}

Answer run_save_task(AppHandle& app, Session& session, SaveRequest request) {
  const Profile& profile = request.profile;
  const SaveTarget target = save_target(request.folder, request.name, request.path);
  const LocalTime save_time = local_time_at(std::chrono::system_clock::now());

  const SecretPlaces places{VB_TRY(app.app_config_dir()), VB_TRY(app.app_local_data_dir())};
  std::optional<Security> security = VB_TRY(resolve_pdf_passwords(profile.pdf_security, secret_lookup(places)));

  const SaveContext context{target.folder, target.base_name, request.stamp, request.device,
                            PdfOptions{profile.pdf_info, std::move(security), save_time, profile.pdfa}, save_time};

  std::error_code created;
  std::filesystem::create_directories(target.folder, created);
  if (created) return fail(io_error_text(created));

  const CollisionContext collisions{target.folder, profile.on_exists, request.stamp};
  const OutputNaming naming{
      [&](const DocumentGroup& document, std::size_t k, std::size_t count) {
        return document_name(target.base_name, document.barcode_value, profile.barcode_filename, k, count);
      },
      [&](const std::vector<std::filesystem::path>& written, std::string_view name, std::string_view extension) {
        return resolve_name_collision(written, collisions, name, extension);
      }};

  std::vector<std::filesystem::path> written;
  {
    // The lock covers grouping and writing only; delivery waits on networks
    // and programs and must not hold up rendering or a running scan.
    const Session::Access access = session.access();
    const auto lookup = [&access](std::uint32_t id) { return access.find(id); };
    written = VB_TRY(write_documents(documents_of(request.pages, profile, access), profile, context, lookup, naming));
  }

  if (profile.after_save.kind() == AfterSave::folder) {
    (void)open_in_explorer(target.folder.string());
  } else if (profile.after_save.kind() == AfterSave::file && !written.empty()) {
    (void)open_in_explorer(written.front().string());
  }
  // The date of "{date}" in destination templates: the run's one reading of the clock.
  const DeliveryContext delivery{places, format_date_time("%Y-%m-%d", save_time).value_or("")};
  // Reported nowhere: the mail program takes over, and only a failure matters.
  if (profile.send_to.kind() == SendTo::email) (void)VB_TRY(send_to_destination(Mail{}, written, delivery));

  // A failure to emit is ignored: the delivery matters more than its progress.
  const auto announce = [&app](std::size_t index) { (void)app.emit("save-dest", Json(index)); };
  const std::vector<DeliveryReport> reports = run_destinations(announce, profile.destinations, written, delivery);
  AnswerJson result = AnswerJson::object();
  result["files"] = AnswerJson::array();
  for (const std::filesystem::path& path : written) result["files"].push_back(path_text(path));
  result["sent"] = AnswerJson::array();
  for (const DeliveryReport& report : reports) result["sent"].push_back(delivery_report_json(report));
  return result;
}

}  // namespace vb
