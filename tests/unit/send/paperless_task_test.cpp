/*
 * Feeds literal reply texts to the readers behind an upload to Paperless and compares the outcome
 * exactly, error wording included. The cases follow a delivery: the id in the upload reply goes
 * into a task query, the poll reply gives a state and perhaps a document id, and list replies turn
 * into pages of named entries. No server is contacted and the tests share no state, so they can
 * run in any order.
 */
#include "send/paperless_task.hpp"

#include <gtest/gtest.h>

#include "core/json.hpp"
#include "send/paperless_delivery.hpp"
#include "send/paperless_lists.hpp"

namespace {

using Status = vb::TaskState::Status;

// Escapes in a JSON string are decoded, yet a reply with a missing or stray quote still yields its
// id: blanks and quotes around the text are dropped. An empty body gives an empty id, not an
// error.
TEST(PaperlessTask, TaskIdOfUploadReply) {
  const struct {
    const char* body;
    const char* id;
  } cases[] = {
      {"\"abc-1\"", "abc-1"},
      {" \"abc-1\" \n", "abc-1"},
      {" \n\"abc-1", "abc-1"},
      {"abc-1\"\"", "abc-1"},
      {"\"a\\u00e4\"", "a\xC3\xA4"},
      {"abc-1", "abc-1"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(vb::task_id_from_reply(c.body), c.id) << c.body;
  // Form encoding: a blank becomes a plus, and the two UTF-8 bytes of the umlaut are escaped one
  // by one as %C3%A4.
  EXPECT_EQ(vb::task_query("a b&c=d/\xC3\xA4-_.*~"), "task_id=a+b%26c%3Dd%2F%C3%A4-_.*%7E");
}

// Zero is a real id, distinct from none. Text may carry one leading plus, and a value one above
// UINT64_MAX is refused instead of wrapping round to 0.
TEST(PaperlessTask, UsableDocumentIds) {
  const struct {
    const char* json;
    std::optional<std::uint64_t> id;
  } cases[] = {
      {"42", 42},
      {"0", 0},
      {"18446744073709551615", UINT64_MAX},
      {"\"42\"", 42},
      {"\"+42\"", 42},
      {"\"18446744073709551616\"", std::nullopt},
      {"\"-1\"", std::nullopt},
      {"\"4 2\"", std::nullopt},
      {"\"\"", std::nullopt},
      {"\"+\"", std::nullopt},
      {"\"++1\"", std::nullopt},
      {"-1", std::nullopt},
      {"1.5", std::nullopt},
      {"null", std::nullopt},
  };
  // The parse result is dereferenced unchecked, so a new row must hold valid JSON.
  for (const auto& c : cases) EXPECT_EQ(vb::usable_document_id(*vb::parse_json(c.json)), c.id) << c.json;
}

// A reply that can't be read as a task counts as waiting, so an HTML busy page doesn't end the
// polling as a failure. Status words match in either case. With "-1" as related document the
// search goes on to result_data and finds 7; a success without a usable id stays a success.
TEST(PaperlessTask, StateOfPollReply) {
  const struct {
    const char* body;
    Status status;
    std::optional<std::uint64_t> id;
    const char* message;
  } cases[] = {
      {"[]", Status::waiting, {}, ""},
      {"{\"results\":[]}", Status::waiting, {}, ""},
      {"<html>busy</html>", Status::waiting, {}, ""},
      {"[{\"status\":\"STARTED\"}]", Status::waiting, {}, ""},
      {"[{\"status\":\"success\",\"related_document\":\"+42\"}]", Status::success, 42, ""},
      {"{\"results\":[{\"status\":\"SUCCESS\",\"related_document\":\"-1\",\"result_data\":{\"document_id\":7}}]}",
       Status::success, 7, ""},
      {"[{\"status\":\"SUCCESS\",\"related_document_ids\":[9]}]", Status::success, 9, ""},
      {"[{\"status\":\"SUCCESS\",\"related_document\":null}]", Status::success, {}, ""},
      {"[{\"status\":\"FAILURE\",\"result\":\"dup\"}]", Status::failure, {}, "dup"},
      {"[{\"status\":\"REVOKED\",\"result_data\":{\"error_message\":\"gone\"}}]", Status::failure, {}, "gone"},
      {"[{\"status\":\"FAILURE\"}]", Status::failure, {}, ""},
  };
  for (const auto& c : cases) {
    const vb::TaskState state = vb::read_task_state(c.body);
    EXPECT_EQ(state.status, c.status) << c.body;
    EXPECT_EQ(state.document_id, c.id) << c.body;
    EXPECT_EQ(state.message, c.message) << c.body;
  }
}

TEST(PaperlessLists, PagesAsTheServerSendsThem) {
  const auto page = vb::read_page(R"({"count":2,"next":"http://h/?page=2","results":[{"id":3,"name":"A","slug":"a"},[4,"B"]]})");
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(page->results, (std::vector<vb::Named>{{3, "A"}, {4, "B"}}));
  EXPECT_EQ(page->next, "http://h/?page=2");
  EXPECT_FALSE(vb::read_page(R"({"results":[]})")->next);
  EXPECT_TRUE(vb::read_page(R"([[], null])"));
  // Repeating a member the reader doesn't use, here slug, is accepted, while a repeated id or
  // results is refused below.
  EXPECT_TRUE(vb::read_page(R"({"results":[{"id":1,"name":"x","slug":"a","slug":"b"}]})"));
  const struct {
    const char* body;
    const char* message;
  } bad[] = {
      {R"({"results":[{"id":"3","name":"A"}]})", "invalid type: string \"3\", expected u64"},
      {R"({"results":[{"id":-3,"name":"A"}]})", "invalid value: integer `-3`, expected u64"},
      {R"({"results":[{"name":"A"}]})", "missing field `id`"},
      {R"({"next":null})", "missing field `results`"},
      {R"({"results":[{"id":1,"id":2,"name":"A"}]})", "duplicate field `id`"},
      {R"({"results":[],"results":[]})", "duplicate field `results`"},
  };
  for (const auto& c : bad) {
    const auto read = vb::read_page(c.body);
    ASSERT_FALSE(read) << c.body;
    EXPECT_EQ(read.error(), c.message) << c.body;
  }
  // An empty body is an error, not a list without entries.
  EXPECT_FALSE(vb::read_page(""));
}

TEST(PaperlessLists, APageIsMeasuredBeforeItIsParsed) {
  // Three entries exceed the 2 allowed here, though the message quotes the 100 of the whole list.
  // Twelve zeros alone would just fit the 12 values, so what surrounds them counts too.
  const vb::PageBudget budget{2, 12, 100};
  EXPECT_TRUE(vb::read_page(R"({"results":[{"id":1,"name":"a"},[2,"b"]],"next":null})", budget));
  const struct {
    const char* body;
    const char* message;
  } cases[] = {
      {R"({"results":[[1,"a"],[2,"b"],[3,"c"]]})", "the list holds more than 100 entries"},
      // Ignored members count too: they would be parsed.
      {R"({"results":[],"padding":[0,0,0,0,0,0,0,0,0,0,0,0]})", "a page holds more than 12 values"},
      // Over the budget before the text turns out broken: refused unread.
      {R"({"results":[[1,"a"],[2,"b"],[3,"c"]] x)", "the list holds more than 100 entries"},
      // Within it, the parser's and the reader's own messages as before.
      {R"({"results":[{"id":1,"id":2,"name":"A"}],)", nullptr},
      {R"({"results":[{"id":1,"id":2,"name":"A"}]})", "duplicate field `id`"},
  };
  for (const auto& c : cases) {
    const auto read = vb::read_page(c.body, budget);
    ASSERT_FALSE(read) << c.body;
    if (c.message != nullptr) {
      EXPECT_EQ(read.error(), c.message) << c.body;
    } else {
      EXPECT_EQ(read.error(), vb::read_page(c.body).error()) << c.body;
      // This body is cut short and also repeats id. The syntax error has to win, since the members
      // are only judged once the whole text has parsed.
      EXPECT_EQ(read.error().find("duplicate"), std::string::npos) << read.error();
    }
  }
}

TEST(PaperlessDelivery, ContentTypes) {
  EXPECT_EQ(vb::upload_content_type("/x/a.PDF"), "application/pdf");
  EXPECT_EQ(vb::upload_content_type("/x/a.docx"), "application/vnd.openxmlformats-officedocument.wordprocessingml.document");
  EXPECT_EQ(vb::upload_content_type("/x/a.jpeg"), "application/octet-stream");
  // Without a dot the name has no extension, even if it spells one.
  EXPECT_EQ(vb::upload_content_type("/x/tif"), "application/octet-stream");
}

}  // namespace
