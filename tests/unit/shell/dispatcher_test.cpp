/*
 * Follows a command from its name and JSON arguments to its answer. The dispatcher looks the name
 * up in a command table, decodes the arguments, and answers quick commands at once while slow ones
 * run as jobs on a BlockingPool. Unknown names are reported through the return value, whereas
 * decoding failures, command errors and thrown exceptions all arrive as error answers. The scan
 * flag is global and shared between cases, so a case using it has to set it first.
 */
#include "shell/dispatcher.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <regex>
#include <stdexcept>

#include "shell/command_args.hpp"
#include "shell/commands.hpp"
#include "shell/scan_cancel.hpp"
#include "test_app.hpp"

namespace vb {
namespace {

using testing::TestApp;

// Runs one invocation and waits for its answer, whichever thread gives it.
struct Harness {
  TestApp app;
  BlockingPool pool;
  // Stands last because it is built from app and pool, and members are initialised in declaration
  // order.
  Dispatcher dispatcher{command_table(), app, pool};

  Answer call(std::string_view name, std::string_view args) {
    std::promise<Answer> promise;
    auto future = promise.get_future();
    // The arguments must be valid JSON, since the parse result is used unchecked.
    const bool handled = dispatcher.dispatch_command(name, *parse_json(args),
                                                     [&promise](Answer answer) { promise.set_value(std::move(answer)); });
    EXPECT_TRUE(handled) << name;
    // The limit turns a lost answer into a failed comparison instead of a test that hangs.
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return fail("no answer");
    return future.get();
  }
};

TEST(Dispatcher, KnowsExactlyTheTwentyThreeCommands) {
  static constexpr std::string_view names[] = {
      "discover",   "capabilities",   "scan",          "cancel_scan", "render",       "ocr_source",
      "save",       "discard",        "open_path",     "default_folder", "load_config", "save_config",
      "export_profiles", "read_text", "secret_set",    "secret_delete", "dest_test",  "paperless_list",
      "printer_list", "ocr_langs",    "ocr_lang_install", "update_check", "update_install"};
  // Equal size together with finding each of the 23 distinct names shows that the table holds no
  // others.
  EXPECT_EQ(command_table().size(), std::size(names));
  TestApp app;
  BlockingPool pool;
  Dispatcher dispatcher(command_table(), app, pool);
  for (std::string_view name : names) EXPECT_NE(dispatcher.find(name), nullptr) << name;
  const std::size_t quick = std::count_if(command_table().begin(), command_table().end(),
                                          [](const CommandSpec& spec) { return spec.kind == CommandKind::quick; });
  // Quick commands answer on the calling thread, so moving one between the kinds is a deliberate
  // change that has to be made here too.
  EXPECT_EQ(quick, 9u);
}

// False means the callback was not and will not be used, which leaves the answer to the caller.
// Names must match exactly, including case and trailing blanks.
TEST(Dispatcher, OtherNamesAreNotHandledAndNeverAnswered) {
  TestApp app;
  BlockingPool pool;
  Dispatcher dispatcher(command_table(), app, pool);
  for (std::string_view name : {"Scan", "scan ", "", "scanx", "plugin:dialog|open"}) {
    bool answered = false;
    EXPECT_FALSE(dispatcher.dispatch_command(name, Json::object(), [&](Answer) { answered = true; })) << name;
    EXPECT_FALSE(answered);
  }
  EXPECT_EQ(command_not_found_text("Scan"), "command Scan not found");
}

// The text names the argument key, the command and then the reason. Arguments are decoded in a
// fixed order and the first failure ends it: "scan" with no arguments lacks both device and
// profile, yet only device is reported. Keys are spelled as the caller sends them, hence maxDim.
// Whole floating point numbers such as 3.0 are no integers here either.
TEST(Dispatcher, DecodingFailuresNameTheKeyAndTheCommand) {
  struct Case {
    std::string_view command;
    std::string_view args;
    std::string_view error;
  };
  static constexpr Case cases[] = {
      {"render", R"({"id":1.5,"rot":0,"size":400})",
       "invalid args `id` for command `render`: invalid type: floating point `1.5`, expected u32"},
      {"render", R"({"id":-1,"rot":0,"size":400})",
       "invalid args `id` for command `render`: invalid value: integer `-1`, expected u32"},
      {"render", R"({"id":3.0,"rot":0,"size":400})",
       "invalid args `id` for command `render`: invalid type: floating point `3.0`, expected u32"},
      {"render", R"({"rot":0,"size":400})",
       "invalid args `id` for command `render`: command render missing required key id"},
      {"render", R"({"id":1,"rot":2147483648,"size":400})",
       "invalid args `rot` for command `render`: invalid value: integer `2147483648`, expected i32"},
      {"render", R"({"id":1,"rot":0,"crop":[0,0,1],"size":400})",
       "invalid args `crop` for command `render`: invalid length 3, expected an array of length 4"},
      {"render", R"({"id":1,"rot":0,"adj":[1,2.5],"size":400})",
       "invalid args `adj` for command `render`: invalid type: floating point `2.5`, expected i32"},
      {"ocr_source", R"({"id":1,"rot":0})",
       "invalid args `maxDim` for command `ocr_source`: command ocr_source missing required key maxDim"},
      {"scan", R"({})", "invalid args `device` for command `scan`: command scan missing required key device"},
      {"scan", R"({"device":"x"})",
       "invalid args `profile` for command `scan`: command scan missing required key profile"},
      {"read_text", R"({"path":null})",
       "invalid args `path` for command `read_text`: invalid type: null, expected a string"},
      {"open_path", R"({})",
       "invalid args `path` for command `open_path`: command open_path missing required key path"},
      {"discover", R"({"manual":["a",1]})",
       "invalid args `manual` for command `discover`: invalid type: integer `1`, expected a string"},
  };
  Harness harness;
  for (const Case& c : cases) {
    const Answer answer = harness.call(c.command, c.args);
    ASSERT_FALSE(answer) << c.args;
    EXPECT_EQ(answer.error(), c.error);
  }
}

// crop and adj may be absent, null or complete, and unknown keys like "mine" are ignored. The id
// 4294967295 is the largest u32, and angles such as -90 and 630 pass decoding. Reaching
// "err.page_missing" shows that the command itself ran.
TEST(Dispatcher, OptionalFormsAndExtraKeysAreAccepted) {
  Harness harness;
  // The arguments pass decoding; what answers is the body, not a decoding text.
  for (std::string_view args : {R"({"id":1,"rot":-90,"size":400})",
                                R"({"id":1,"rot":0,"size":400,"crop":null,"adj":null,"mine":true})",
                                R"({"id":4294967295,"rot":630,"size":0,"crop":[0,0,1,1],"adj":[10,-100]})"}) {
    const Answer answer = harness.call("render", args);
    ASSERT_FALSE(answer);
    // No page is stored under these ids.
    EXPECT_EQ(answer.error(), "err.page_missing") << args;
  }
}

TEST(Dispatcher, CancelScanRaisesTheFlagAndAGoodScanLowersIt) {
  Harness harness;
  // Sets a known start, because another case may have left the global flag raised.
  SCAN_CANCELLED.store(false);
  EXPECT_EQ(*harness.call("cancel_scan", "{}"), Json(nullptr));
  EXPECT_TRUE(SCAN_CANCELLED.load());
  // A rejected scan leaves the flag alone; one that passes decoding clears it.
  EXPECT_FALSE(harness.call("scan", R"({"profile":{}})"));
  // The scan before this lacked its device, so it failed in decoding and must not undo a
  // cancellation.
  EXPECT_TRUE(SCAN_CANCELLED.load());
  (void)harness.call("scan", R"({"device":"http://127.0.0.1:1/eSCL","profile":{}})");
  // The scan's own answer is ignored; what counts is that its arguments were decoded and the flag
  // lowered.
  EXPECT_FALSE(SCAN_CANCELLED.load());
}

// Uses a plain bool and no waiting, which works only because the callback runs inside
// dispatch_command. A quick command moved to the pool would fail here.
TEST(Dispatcher, QuickCommandsAnswerBeforeDispatchReturns) {
  TestApp app;
  BlockingPool pool;
  Dispatcher dispatcher(command_table(), app, pool);
  bool answered = false;
  dispatcher.dispatch_command("read_text", *parse_json(R"({"path":"a.txt"})"), [&](Answer answer) {
    answered = true;
    EXPECT_EQ(answer.error(), "err.import");
  });
  EXPECT_TRUE(answered);
}

// A command table of our own, to drive jobs that throw.
Result<SlowJob> throwing_command(CommandCall& call) {
  // A missing or wrong "message" returns the decoding error from here, before a job exists.
  std::string message = VB_TRY(decode_arg<std::string>(call.args, call.name, "message"));
  // The message is captured by copy because the job runs later on a pool thread, after this
  // function has returned.
  return SlowJob{[message]() -> Answer {
    // An int carries no message, which leads to the shorter panic text.
    if (message == "none") throw 42;
    if (message != "fine") throw std::runtime_error(message);
    return Json("fine");
  }};
}

TEST(Dispatcher, AThrowingJobAnswersThePanicTextAndTheNextCommandWorks) {
  // A slow command leaves the quick function null and supplies the one that builds the job.
  static constexpr CommandSpec table[] = {{"boom", CommandKind::slow, nullptr, throwing_command}};
  TestApp app;
  BlockingPool pool;
  Dispatcher dispatcher(table, app, pool);
  // Waits without a limit, so a job whose exception got lost would hang here.
  const auto call = [&](std::string_view message) {
    std::promise<Answer> promise;
    auto future = promise.get_future();
    Json args = {{"message", message}};
    dispatcher.dispatch_command("boom", args, [&](Answer answer) { promise.set_value(std::move(answer)); });
    return future.get();
  };
  const std::regex panicked(R"(task (\d+) panicked with message "boom")");
  // The match points into the text it was made from, so the answers one and two must stay alive
  // until the numbers are compared.
  std::smatch first;
  const Answer one = call("boom");
  ASSERT_FALSE(one);
  ASSERT_TRUE(std::regex_match(one.error(), first, panicked)) << one.error();
  // The pool has one job with a thrown exception behind it and must still run the next.
  EXPECT_EQ(*call("fine"), Json("fine"));
  const Answer two = call("boom");
  std::smatch second;
  ASSERT_TRUE(std::regex_match(two.error(), second, panicked)) << two.error();
  // Both jobs threw the same message, so only the task number tells them apart.
  EXPECT_NE(first[1].str(), second[1].str());
  EXPECT_TRUE(std::regex_match(call("none").error(), std::regex(R"(task \d+ panicked)")));
  // Quotes and the newline of the message arrive escaped, so the answer stays on one line.
  EXPECT_TRUE(std::regex_match(call("say \"hi\"\n").error(),
                               std::regex(R"(task \d+ panicked with message "say \\"hi\\"\\n")")));
}

}  // namespace
}  // namespace vb
