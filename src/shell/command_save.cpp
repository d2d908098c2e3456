// The save command: its arguments in their order, the OCR alignment and the
// output folder; the work itself is the save job.
#include <optional>
#include <string>
#include <vector>

#include "core/json_duplicate_keys.hpp"
#include "output/page_ocr.hpp"
#include "settings/default_folder.hpp"
#include "settings/profile_choices.hpp"
#include "settings/readers.hpp"
#include "shell/command_args.hpp"
#include "shell/commands.hpp"
#include "shell/item.hpp"
#include "shell/save_job.hpp"
#include "shell/session.hpp"

namespace vb {
namespace {

// "ocr": absent or null for none, else one entry (null or a PageOcr) per page
// that is not a separator.
Result<std::optional<std::vector<std::optional<PageOcr>>>> decode_ocr(const CommandCall& call) {
  const auto it = call.args.is_object() ? call.args.find("ocr") : call.args.end();
  if (it == call.args.end() || it->is_null()) return std::nullopt;
  const auto invalid = [&](const std::string& message) { return fail(invalid_args_text("ocr", call.name, message)); };
  // The OCR records refuse a key given twice, which the parsed value no
  // longer shows. (The window's bridge hands over script objects, which
  // cannot hold a key twice.)
  static constexpr std::string_view ocr_path[] = {"args", "ocr"};
  if (auto unique = check_duplicate_keys(call.request_text, ocr_path); !unique) return invalid(unique.error());
  if (!it->is_array()) return invalid(json_read::type_message(*it, "a sequence"));
  std::vector<std::optional<PageOcr>> results;
  for (const Json& element : *it) {
    if (element.is_null()) {
      results.emplace_back();
      continue;
    }
    auto page = read_page_ocr(element);
    if (!page) return invalid(page.error());
    results.emplace_back(std::move(*page));
  }
  return results;
}

}  // namespace

Result<SlowJob> save_command(CommandCall& call) {
  const std::vector<Item> items = VB_TRY(decode_arg<std::vector<Item>>(call.args, call.name, "pages"));
  SaveRequest request;
  request.profile = VB_TRY(decode_arg<Profile>(call.args, call.name, "profile"));
  request.name = VB_TRY(decode_path_arg<std::string>(call.args, call.name, "name"));
  request.stamp = VB_TRY(decode_arg<std::string>(call.args, call.name, "stamp"));
  request.path = VB_TRY(decode_path_arg<std::optional<std::string>>(call.args, call.name, "path"));
  auto ocr = VB_TRY(decode_ocr(call));
  request.device = VB_TRY(decode_arg<std::optional<std::string>>(call.args, call.name, "device")).value_or("");

  if (request.profile.file_type.kind().text_export && !ocr) return fail("err.ocr_missing");

  // The k-th page that is no separator gets the k-th result; surplus results
  // are dropped and pages beyond the list have none.
  std::size_t next_result = 0;
  for (const Item& item : items) {
    SavePage page{item.id, item.edit(), std::nullopt};
    if (item.id != 0 && ocr && next_result < ocr->size()) page.ocr = std::move((*ocr)[next_result++]);
    request.pages.push_back(std::move(page));
  }
  request.folder = request.profile.folder.empty() ? std::filesystem::path(default_folder(call.app.known_folders()))
                                                  : std::filesystem::path(request.profile.folder);

  Session* session = call.app.session();
  return SlowJob{[&app = call.app, session, request = std::move(request)]() mutable -> Answer {
    if (session == nullptr) return fail("err.page_missing");
    return run_save_task(app, *session, std::move(request));
  }};
}

}  // namespace vb
