/*
 * Posts files one by one to a Paperless server as multipart forms and, when the settings ask for
 * it, follows each upload until its task ends. The settings, the token and the archive numbers are
 * checked before the first post, and one request object then serves every upload and poll. Each
 * file passes through form building, upload and optional polling before the next one starts. The
 * task id an upload returns is what the polling asks for.
 */
#include "send/paperless_delivery.hpp"

#include <cstdio>
#include <limits>
#include <memory>

#include "core/io_error.hpp"
#include "core/text.hpp"
#include "core/http_errors.hpp"
#include "core/reply_text.hpp"
#include "platform/known_folders.hpp"
#include "send/paperless_request.hpp"
#include "send/paperless_task.hpp"

namespace vb {
namespace {

using std::chrono::steady_clock;

constexpr std::chrono::milliseconds poll_pause{500};
constexpr std::uint64_t default_wait_secs = 120;

// now + the wait, or the clock's end when that lies beyond it (a hand-edited
// configuration may hold any number).
steady_clock::time_point deadline_after(steady_clock::time_point now, std::uint64_t wait_secs) {
  // Works in whole seconds of remaining clock range, so the comparison below happens before any
  // addition that could overflow.
  const auto left = std::chrono::duration_cast<std::chrono::seconds>(steady_clock::time_point::max() - now);
  if (wait_secs >= static_cast<std::uint64_t>(left.count())) return steady_clock::time_point::max();
  return now + std::chrono::seconds(static_cast<std::int64_t>(wait_secs));
}

// Builds the parts for one file. `index` counts from 0: the name templates get it plus 1, while
// the archive number gets it as it is, so a start of 100 gives the third file number 102.
Result<std::vector<http::FormPart>> upload_form(const Paperless& settings, const std::filesystem::path& file,
                                                std::size_t index, const std::string& date) {
  const std::string name = VB_TRY(file_name_text(file));
  // curl opens the file only while sending; a file that cannot be read must
  // fail as a file error, before anything goes out.
  if (std::unique_ptr<std::FILE, int (*)(std::FILE*)> probe(std::fopen(file.c_str(), "rb"), &std::fclose); !probe) {
    // errno still holds fopen's reason here; a call placed before this line could overwrite it.
    return fail("err.dest_file:" + io_error_text(errno));
  }
  std::vector<http::FormPart> parts;
  parts.push_back({"document", "", name, std::string(upload_content_type(file)), file});
  const auto text_part = [&](const char* key, std::string value) {
    // Empty values add no part, so a setting left blank is not sent as an empty field.
    if (!value.empty()) parts.push_back({key, std::move(value), std::nullopt, std::nullopt, std::nullopt});
  };
  const auto id_part = [&](const char* key, const std::optional<std::uint64_t>& id) {
    if (id) text_part(key, std::to_string(*id));
  };
  text_part("title", expand_name_template(settings.title, file, index + 1, date));
  text_part("created", expand_name_template(settings.created, file, index + 1, date));
  id_part("correspondent", settings.correspondent);
  id_part("document_type", settings.document_type);
  id_part("storage_path", settings.storage_path);
  // Checked up front by the caller: no overflow here.
  if (settings.archive_serial_number) id_part("archive_serial_number", *settings.archive_serial_number + index);
  // One "tags" part per tag: the key repeats instead of carrying a joined list.
  for (const std::uint64_t tag : settings.tags) text_part("tags", std::to_string(tag));
  return parts;
}

// Returns the task id taken from the reply body. No reply at all and a reply outside 2xx become
// different errors.
Result<std::string> upload(const PaperlessRequest& request, std::vector<http::FormPart> form) {
  http::Request post;
  post.method = "POST";
  post.url = request.base + "/api/documents/post_document/";
  post.headers.push_back({"Authorization", request.authorization});
  post.form = std::move(form);
  post.accepted = status_2xx;
  const auto reply = request.client.send(post);
  if (!reply) return fail(transport_error(reply.error()));
  if (!status_2xx(reply->status)) return fail(http_status_error(*reply));
  return task_id_from_reply(reply_text(*reply));
}

// The document id once the task is consumed, none when the wait ran out.
Result<std::optional<std::uint64_t>> await_task(const PaperlessRequest& request, const std::string& task_id,
                                                steady_clock::time_point deadline, const PollClock& clock) {
  const std::string path = "/api/tasks/?" + task_query(task_id);
  // The deadline is checked after a reply has been read, so there is at least one poll, and a task
  // that ends during the last pause is still noticed. With a 120 s wait and instant replies, polls
  // run at 0, 0.5 and so on up to 120 s, 241 in total.
  for (;;) {
    const auto reply = paperless_get(request, path);
    if (!reply) return fail(transport_error(reply.error()));
    if (!status_2xx(reply->status)) return fail(http_status_error(*reply));
    const TaskState state = read_task_state(reply->body);
    // A success without a usable id also returns none, which the caller sees just as it sees a
    // wait that ran out.
    if (state.status == TaskState::Status::success) return state.document_id;
    if (state.status == TaskState::Status::failure) return fail("err.dest_rejected:" + state.message);
    // An empty optional is a value and not an error: running out of time does not fail the
    // delivery.
    if (clock.now() >= deadline) return std::optional<std::uint64_t>();
    clock.sleep(poll_pause);
  }
}

}  // namespace

std::string_view upload_content_type(const std::filesystem::path& file) {
  static constexpr std::pair<std::string_view, std::string_view> types[] = {
      {".pdf", "application/pdf"}, {".jpg", "image/jpeg"}, {".png", "image/png"},
      {".tif", "image/tiff"},      {".bmp", "image/bmp"},  {".txt", "text/plain"},
      {".rtf", "application/rtf"},
      {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
  };
  // Lower-casing lets ".PDF" match, but the spelling must be in the table: ".jpeg" gets the
  // generic type at the end.
  const std::string extension = ascii_lower(file.extension().string());
  for (const auto& [suffix, type] : types) {
    if (extension == suffix) return type;
  }
  return "application/octet-stream";
}

Delivered deliver_to_paperless(const Paperless& settings, const std::vector<std::filesystem::path>& files,
                               const DeliveryContext& context, const PollClock& clock) {
  if (!settings.inexact_id.empty()) return fail("err.dest_config:" + settings.inexact_id);
  const PaperlessRequest request = VB_TRY(paperless_auth(settings, context.secrets_dir));
  // The last file's number must exist before the first file goes out.
  if (settings.archive_serial_number &&
      files.size() - 1 > std::numeric_limits<std::uint64_t>::max() - *settings.archive_serial_number) {
    // Example: a start one below the 64-bit maximum leaves room for two files; a third would need
    // a number past the end.
    return fail("err.dest_config:archive_serial_number");
  }
  const std::uint64_t wait_secs = settings.wait_secs == 0 ? default_wait_secs : settings.wait_secs;
  std::vector<DeliveredItem> items;
  // The first failure returns at once: later files are not sent, while earlier ones have already
  // been posted.
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::vector<http::FormPart> form = VB_TRY(upload_form(settings, files[i], i, context.date));
    DeliveredItem item{path_text(files[i]), VB_TRY(upload(request, std::move(form))), std::nullopt};
    if (settings.wait) {
      // `target` holds the task id from the upload. The deadline is taken after the upload, so
      // each file gets the full wait and sending time does not count against it.
      item.document_id = VB_TRY(await_task(request, item.target, deadline_after(clock.now(), wait_secs), clock));
    }
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace vb
