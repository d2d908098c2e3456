/*
 * Passes the session to discard; without a session it still answers success.
 */
#include "shell/commands.hpp"
#include "shell/page_render.hpp"
#include "shell/session.hpp"

namespace vb {

Answer discard_command(CommandCall& call) {
  if (Session* session = call.app.session()) discard(*session);
  return AnswerJson();
}

}  // namespace vb
