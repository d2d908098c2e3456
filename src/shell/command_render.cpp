#include <array>
#include <cstdint>
#include <optional>

#include "shell/command_args.hpp"
#include "shell/commands.hpp"
#include "shell/page_render.hpp"
#include "shell/session.hpp"

namespace vb {
namespace {

struct PageEdits {
  std::uint32_t id = 0;
  std::int32_t rot = 0;
  std::optional<std::array<float, 4>> crop;
  std::optional<std::array<std::int32_t, 2>> adj;
  std::uint32_t size = 0;
};

// render and ocr_source read the same edits; only the name of the size differs.
Result<PageEdits> decode_page_edits(const CommandCall& call, std::string_view size_key) {
  PageEdits edits;
  edits.id = VB_TRY(decode_arg<std::uint32_t>(call.args, call.name, "id"));
  edits.rot = VB_TRY(decode_arg<std::int32_t>(call.args, call.name, "rot"));
  edits.crop = VB_TRY(decode_arg<std::optional<std::array<float, 4>>>(call.args, call.name, "crop"));
  edits.adj = VB_TRY(decode_arg<std::optional<std::array<std::int32_t, 2>>>(call.args, call.name, "adj"));
  edits.size = VB_TRY(decode_arg<std::uint32_t>(call.args, call.name, size_key));
  return edits;
}

using PageImageBody = Result<std::string> (*)(const Session&, std::uint32_t, std::int32_t, const std::optional<Crop>&,
                                                const std::optional<Adjust>&, std::uint32_t);

// The session outlives every job: it is dropped only when the process ends.
Result<SlowJob> page_image_job(CommandCall& call, std::string_view size_key, PageImageBody body) {
  const PageEdits edits = VB_TRY(decode_page_edits(call, size_key));
  Session* session = call.app.session();
  return SlowJob{[session, edits, body]() -> Answer {
    if (session == nullptr) return fail("err.page_missing");
    return AnswerJson(VB_TRY(body(*session, edits.id, edits.rot, edits.crop, edits.adj, edits.size)));
  }};
}

}  // namespace

Result<SlowJob> render_command(CommandCall& call) { return page_image_job(call, "size", &render); }

Result<SlowJob> ocr_source_command(CommandCall& call) { return page_image_job(call, "maxDim", &ocr_source); }

}  // namespace vb
