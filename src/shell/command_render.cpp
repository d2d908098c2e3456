#include <cstdint>
#include <optional>

#include "shell/command_args.hpp"
#include "shell/commands.hpp"
#include "shell/page_render.hpp"
#include "shell/session.hpp"

namespace vb {
namespace {

struct PageRequest {
  std::uint32_t id = 0;
  PageEdit edit;
  std::uint32_t size = 0;
};

// render and ocr_source read the same edits; only the name of the size differs.
Result<PageRequest> decode_page_request(const CommandCall& call, std::string_view size_key) {
  PageRequest request;
  request.id = VB_TRY(decode_arg<std::uint32_t>(call.args, call.name, "id"));
  request.edit.rot = VB_TRY(decode_arg<std::int32_t>(call.args, call.name, "rot"));
  request.edit.crop = VB_TRY(decode_arg<std::optional<Crop>>(call.args, call.name, "crop"));
  // Absent or null: no adjustment, as [0, 0].
  request.edit.adj = VB_TRY(decode_arg<std::optional<Adjust>>(call.args, call.name, "adj")).value_or(Adjust{0, 0});
  request.size = VB_TRY(decode_arg<std::uint32_t>(call.args, call.name, size_key));
  return request;
}

using PageImageBody = Result<std::string> (*)(const Session&, std::uint32_t, const PageEdit&, std::uint32_t);

// The session outlives every job: it is dropped only when the process ends.
Result<SlowJob> page_image_job(CommandCall& call, std::string_view size_key, PageImageBody body) {
  const PageRequest request = VB_TRY(decode_page_request(call, size_key));
  Session* session = call.app.session();
  return SlowJob{[session, request, body]() -> Answer {
    if (session == nullptr) return fail("err.page_missing");
    return AnswerJson(VB_TRY(body(*session, request.id, request.edit, request.size)));
  }};
}

}  // namespace

Result<SlowJob> render_command(CommandCall& call) { return page_image_job(call, "size", &render); }

Result<SlowJob> ocr_source_command(CommandCall& call) { return page_image_job(call, "maxDim", &ocr_source); }

}  // namespace vb
