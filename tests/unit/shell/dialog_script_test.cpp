/*
 * Checks prepared answers that replace the file chooser. pop_scripted_answer works on the text
 * alone, splitting off the first answer and returning the remaining list; take_scripted_answer
 * does this on a file, writes the rest back and logs the request. An empty result means there is
 * no prepared answer, which differs from a null answer.
 */
#include "shell/dialog_script.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/json.hpp"
#include "support/temp_folder.hpp"

namespace vb {
namespace {

const Json pdf_options = Json::parse(R"({"defaultPath":"/d/x.pdf","filters":[{"name":"PDF","extensions":["pdf"]}]})");

std::string contents(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Null and entries that are not strings, such as 7, both count as a null answer and are still used
// up. Saving adds the filter's extension when it is missing, while opening returns the path
// unchanged.
TEST(DialogScript, TakesTheFirstAnswerAndKeepsTheRest) {
  struct Case {
    const char* text;
    bool save;
    Json answer;
    const char* rest;
  };
  const Case cases[] = {
      {R"(["/t/a.json", null])", false, "/t/a.json", "[null]"},
      {R"([null, "/t/b"])", false, nullptr, R"(["/t/b"])"},
      {R"(["/t/out"])", true, "/t/out.pdf", "[]"},
      {R"(["/t/out.PDF"])", true, "/t/out.PDF", "[]"},
      {R"(["/t/out"])", false, "/t/out", "[]"},
      {R"([7, "/t/c"])", false, nullptr, R"(["/t/c"])"},
  };
  for (const Case& c : cases) {
    const auto popped = pop_scripted_answer(c.text, c.save, pdf_options);
    ASSERT_TRUE(popped) << c.text;
    EXPECT_EQ(popped->answer, c.answer) << c.text;
    EXPECT_EQ(popped->rest, c.rest) << c.text;
  }
}

TEST(DialogScript, NoListOrAnEmptyOneLeavesItToTheChooser) {
  // The last text is an unclosed list: unreadable input is treated like a missing script and not
  // as an error.
  for (const char* text : {"[]", "", "{\"a\":1}", "\"/t/a\"", "[\"/t/a\""}) {
    EXPECT_FALSE(pop_scripted_answer(text, false, Json::object())) << text;
  }
}

// The first filter has no extensions and is passed over, so "json" is used and not "pdf".
TEST(DialogScript, TheExtensionComesFromTheFirstFilterWithOne) {
  const Json options = Json::parse(R"({"filters":[{"name":"none"},{"name":"J","extensions":["json"]},
                                                   {"name":"P","extensions":["pdf"]}]})");
  EXPECT_EQ(pop_scripted_answer(R"(["/t/x"])", true, options)->answer, "/t/x.json");
  EXPECT_EQ(pop_scripted_answer(R"(["/t/x"])", true, Json::object())->answer, "/t/x");
}

TEST(DialogScript, EveryRequestIsLoggedAndTheFileShrinks) {
  testing::TempFolder folder;
  const auto file = folder.path / "dialogs.json";
  const auto log = folder.path / "dialogs.json.log";

  EXPECT_FALSE(take_scripted_answer(file, false, Json::object()));  // no file yet

  std::ofstream(file) << R"(["/t/one.json", null])";
  // "json" is not among the filter's extensions, so ".pdf" is added behind it.
  EXPECT_EQ(take_scripted_answer(file, true, pdf_options), Json("/t/one.json.pdf"));
  EXPECT_EQ(contents(file), "[null]");
  // A prepared null is an answer of its own and uses up its entry, unlike the empty result two
  // steps later.
  EXPECT_EQ(take_scripted_answer(file, false, Json::object()), Json(nullptr));
  EXPECT_EQ(contents(file), "[]");
  EXPECT_FALSE(take_scripted_answer(file, false, Json::object()));

  std::istringstream lines(contents(log));
  std::vector<Json> logged;
  for (std::string line; std::getline(lines, line);) logged.push_back(Json::parse(line));
  // One line per request, including the one made before the file existed and the one that found
  // the list empty.
  ASSERT_EQ(logged.size(), 4u);
  EXPECT_EQ(logged[0], Json::parse(R"({"kind":"open","options":{}})"));
  EXPECT_EQ(logged[1]["kind"], "save");
  EXPECT_EQ(logged[1]["options"], pdf_options);
  EXPECT_EQ(logged[3]["kind"], "open");
}

}  // namespace
}  // namespace vb
