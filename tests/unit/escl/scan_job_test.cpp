/*
 * Runs scan jobs against a scripted scanner and a clock that moves only when told to sleep, then
 * compares the result, the request log, the waits and the pages. A job posts its settings, polls
 * NextDocument under the URL it was given, hands each page to a channel and ends with a DELETE
 * once it has a usable job URL. JobRun joins these parts: answers and flags are set first, run()
 * drives the job while a second thread drains the channel, and logs and pages are read after it
 * returns. The last tests use the channel alone, for order, limits and closing from either end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "escl/scan_job.hpp"

namespace vb {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view base = "http://localhost/eSCL";
// The job URL in the form requests must use: created() answers with a path that ends in a slash,
// and the job is expected to add the host and drop that slash.
constexpr std::string_view job = "http://localhost/eSCL/ScanJobs/42";
constexpr std::string_view next_document = "http://localhost/eSCL/ScanJobs/42/NextDocument";

// Time passes only when the job sleeps.
class FakeClock final : public ScanClock {
 public:
  std::chrono::steady_clock::time_point now() override { return now_; }
  // Records the wait and moves the time on by the same amount, so a test covering minutes ends at
  // once while elapsed time still adds up.
  void sleep_for(std::chrono::milliseconds duration) override {
    sleeps.push_back(duration);
    now_ += duration;
  }
  std::vector<std::chrono::milliseconds> sleeps;

 private:
  std::chrono::steady_clock::time_point now_{};
};

// The parameters take the body before the location, but EsclResponse is filled as status,
// location, body; keep the two orders apart when adding a field.
EsclResponse reply(std::uint16_t status, std::string body = {}, std::optional<std::string> location = std::nullopt) {
  return EsclResponse{status, std::move(location), std::move(body)};
}

EsclResponse created(std::string location = "/eSCL/ScanJobs/42/") { return reply(201, {}, std::move(location)); }

// A scanner that answers each "METHOD URL" from its own list; the last answer
// of a list repeats. Unscripted requests get 404.
struct FakeScanner {
  // The key is the method, one space and the full URL. It is compared exactly, so a trailing slash
  // or another port makes a different request.
  std::map<std::string, std::deque<Result<EsclResponse>>> answers;
  std::vector<std::string> requests;
  // Runs parallel to requests: bodies[i] belongs to requests[i]. An empty optional means no body
  // was passed, which differs from an empty body.
  std::vector<std::optional<std::string>> bodies;

  // Appends, so a second call for the same method and URL extends the list instead of replacing
  // it.
  void script(std::string_view method, std::string_view url, std::vector<Result<EsclResponse>> replies) {
    auto& list = answers[std::string(method) + " " + std::string(url)];
    list.insert(list.end(), replies.begin(), replies.end());
  }

  // Logs the request before looking up an answer, so unscripted requests show up in requests and
  // count() too.
  Result<EsclResponse> exchange(std::string_view method, std::string_view url, std::optional<std::string_view> body) {
    const std::string key = std::string(method) + " " + std::string(url);
    requests.push_back(key);
    bodies.push_back(body ? std::optional<std::string>(std::string(*body)) : std::nullopt);
    auto it = answers.find(key);
    if (it == answers.end() || it->second.empty()) return reply(404);
    // Copied before the pop below, which destroys the front element.
    Result<EsclResponse> answer = it->second.front();
    // The last answer stays in the list: {503, 201} is served as 503, 201, 201 and so on. One
    // reply(503) is therefore a scanner that stays busy for good.
    if (it->second.size() > 1) it->second.pop_front();
    return answer;
  }

  // Counts exact matches only: counting GETs of a job URL does not include GETs of its
  // NextDocument.
  std::size_t count(std::string_view method, std::string_view url) const {
    const std::string key = std::string(method) + " " + std::string(url);
    return static_cast<std::size_t>(std::count(requests.begin(), requests.end(), key));
  }
};

// One job with all that surrounds it. The request log and the clock's waits pile up, so every case
// takes a fresh JobRun.
struct JobRun {
  FakeScanner scanner;
  FakeClock clock;
  std::atomic<bool> cancelled{false};
  // Filled by the draining thread; read it only after run() has joined that thread.
  std::vector<std::string> pages;
  // Makes run() close the receiving end before the job starts, so the first page cannot be sent.
  bool close_receiver = false;

  // Returns what the job returned: the number of pages, or an error. Pages handed over before an
  // error stay in pages.
  Result<std::uint64_t> run(std::string_view source) {
    ScanRequest request;
    request.input_source = source;
    // Any text will do here, as the job posts it unchanged.
    request.settings = "<settings/>";
    const ScanJobLink link{
        .base = std::string(base),
        .exchange = [this](std::string_view m, std::string_view u, std::optional<std::string_view> b) {
          return scanner.exchange(m, u, b);
        },
        .clock = clock,
        .cancelled = cancelled,
    };
    auto [sender, receiver] = make_page_channel();
    if (close_receiver) receiver.close();
    // Received beside the job, as the scan driver does: a full channel makes the job wait.
    std::thread draining([this, r = std::move(receiver)]() mutable {
      while (auto page = r.receive()) pages.push_back(*page);
    });
    Result<std::uint64_t> result = run_scan_job(link, request, sender);
    // Ends the receive loop of the draining thread once the queued pages are taken; with the
    // channel left open the join could wait forever.
    sender.close();
    // Joining before the return makes pages complete and readable without a lock, and keeps the
    // thread from outliving the JobRun it points to.
    draining.join();
    return result;
  }
};

// A 409 from the feeder means a jam only because pages have already come; as the first answer it
// means an empty feeder (see NextDocumentOutcomes). The job fails although both pages were
// delivered, and it still deletes itself.
TEST(ScanJob, RetriesABusyScannerAndEndsAtAJamAfterTwoPages) {
  JobRun run;
  run.scanner.script("POST", "http://localhost/eSCL/ScanJobs", {reply(503), reply(503), reply(503), created()});
  run.scanner.script("GET", next_document, {reply(200, "page 1"), reply(503), reply(200, "page 2"), reply(409)});
  EXPECT_EQ(run.run("Feeder"), Result<std::uint64_t>(fail("err.jam")));
  EXPECT_EQ(run.scanner.requests,
            (std::vector<std::string>{"POST http://localhost/eSCL/ScanJobs", "POST http://localhost/eSCL/ScanJobs",
                                      "POST http://localhost/eSCL/ScanJobs", "POST http://localhost/eSCL/ScanJobs",
                                      "GET " + std::string(next_document), "GET " + std::string(next_document),
                                      "GET " + std::string(next_document), "GET " + std::string(next_document),
                                      "DELETE " + std::string(job)}));
  // Three busy answers to the POST cost 1 s each, and the one between the pages costs 500 ms: job
  // creation and page polling wait for different times.
  EXPECT_EQ(run.clock.sleeps, (std::vector<std::chrono::milliseconds>{1s, 1s, 1s, 500ms}));
  EXPECT_EQ(run.pages, (std::vector<std::string>{"page 1", "page 2"}));
  EXPECT_EQ(run.scanner.bodies[0], std::optional<std::string>("<settings/>"));
  // Index 4 is the first GET, after the four POSTs; it must go out without a body.
  EXPECT_EQ(run.scanner.bodies[4], std::nullopt);
}

// A feeder that refuses the job with 409 or 400 is asked for ScannerStatus: ScannerAdfEmpty in the
// answer gives err.no_pages, otherwise the POST's own status decides, 409 as err.busy and 400 as
// HTTP 400. A platen is not probed, even where the body names an empty feeder. A success status
// without a location is err.no_job.
TEST(ScanJob, JobCreationOutcomes) {
  struct Case {
    const char* name;
    const char* source;
    std::vector<Result<EsclResponse>> post;
    std::string status_body;  // of ScannerStatus
    Result<std::uint64_t> expected;
    std::size_t status_probes;
    // One only where the POST gave a location; without it there is no job URL to delete.
    std::size_t deletes;
  };
  // In the last row NextDocument is unscripted, so the fake answers 404 before any page has come:
  // err.no_pages, with the created job still deleted.
  const Case cases[] = {
      {"empty feeder", "Feeder", {reply(409)}, "<scan:AdfState>ScannerAdfEmpty</scan:AdfState>", fail("err.no_pages"),
       1, 0},
      {"busy feeder", "Feeder", {reply(409)}, "<pwg:State>Processing</pwg:State>", fail("err.busy"), 1, 0},
      {"feeder refusing otherwise", "Feeder", {reply(400)}, "", fail("HTTP 400"), 1, 0},
      {"busy platen", "Platen", {reply(409)}, "ScannerAdfEmpty", fail("err.busy"), 0, 0},
      {"platen refusing", "Platen", {reply(400)}, "", fail("HTTP 400"), 0, 0},
      {"no location", "Platen", {reply(201)}, "", fail("err.no_job"), 0, 0},
      {"200 without location", "Feeder", {reply(200)}, "", fail("err.no_job"), 0, 0},
      {"transport failure", "Feeder", {fail("error sending request for url (x)")}, "",
       fail("error sending request for url (x)"), 0, 0},
      {"job without documents", "Feeder", {created()}, "", fail("err.no_pages"), 0, 1},
  };
  for (const Case& c : cases) {
    JobRun run;
    run.scanner.script("POST", "http://localhost/eSCL/ScanJobs", c.post);
    // Scripted for every row, also where no probe is expected, so a stray probe shows up in the
    // count.
    run.scanner.script("GET", "http://localhost/eSCL/ScannerStatus", {reply(200, c.status_body)});
    EXPECT_EQ(run.run(c.source), c.expected) << c.name;
    EXPECT_EQ(run.scanner.count("GET", "http://localhost/eSCL/ScannerStatus"), c.status_probes) << c.name;
    EXPECT_EQ(run.scanner.count("DELETE", job), c.deletes) << c.name;
  }
}

// When the probe itself fails, the 409 of the POST decides the result; the probe's transport error
// is not passed on.
TEST(ScanJob, AFailedStatusProbeIsNoDiagnosis) {
  JobRun run;
  run.scanner.script("POST", "http://localhost/eSCL/ScanJobs", {reply(409)});
  run.scanner.script("GET", "http://localhost/eSCL/ScannerStatus", {fail("error sending request")});
  EXPECT_EQ(run.run("Feeder"), Result<std::uint64_t>(fail("err.busy")));
}

// Attempts fall at 0, 1, ... 30 s: 31 POSTs with 30 waits between them, and no wait after the
// last. Giving up then goes the same way as a refusal, so the feeder's status turns the 503 into
// err.no_pages.
TEST(ScanJob, GivesUpOnABusyScannerAfterThirtySeconds) {
  JobRun run;
  run.scanner.script("POST", "http://localhost/eSCL/ScanJobs", {reply(503)});
  run.scanner.script("GET", "http://localhost/eSCL/ScannerStatus", {reply(200, "ScannerAdfEmpty")});
  EXPECT_EQ(run.run("Feeder"), Result<std::uint64_t>(fail("err.no_pages")));
  EXPECT_EQ(run.scanner.count("POST", "http://localhost/eSCL/ScanJobs"), 31u);
  EXPECT_EQ(run.clock.sleeps.size(), 30u);

  // The platen gets no probe, so a lasting 503 is reported as err.busy.
  JobRun platen;
  platen.scanner.script("POST", "http://localhost/eSCL/ScanJobs", {reply(503)});
  EXPECT_EQ(platen.run("Platen"), Result<std::uint64_t>(fail("err.busy")));
}

TEST(ScanJob, JobUrls) {
  struct Case {
    std::string location;
    std::string job_url;
  };
  for (const Case& c : {Case{"/eSCL/ScanJobs/42/", "http://localhost/eSCL/ScanJobs/42"},
                        Case{"/eSCL/ScanJobs/42", "http://localhost/eSCL/ScanJobs/42"},
                        Case{"ScanJobs/42//", "http://localhost/ScanJobs/42"},
                        Case{"http://localhost:8080/eSCL/ScanJobs/7", "http://localhost:8080/eSCL/ScanJobs/7"}}) {
    JobRun run;
    run.scanner.script("POST", "http://localhost/eSCL/ScanJobs", {created(c.location)});
    // Only the expected URL is scripted. A wrongly built one would get 404 at the first page, and
    // the job would end with err.no_pages instead of 1.
    run.scanner.script("GET", c.job_url + "/NextDocument", {reply(200, "page"), reply(404)});
    EXPECT_EQ(run.run("Feeder"), Result<std::uint64_t>(1)) << c.location;
    EXPECT_EQ(run.scanner.requests.back(), "DELETE " + c.job_url) << c.location;
  }
}

// The bracket of the IPv6 host is never closed, so no job URL can be formed. The POST stays the
// only request, as there is nothing to fetch from or delete.
TEST(ScanJob, AnUnusableLocationEndsWithoutDeleting) {
  JobRun run;
  run.scanner.script("POST", "http://localhost/eSCL/ScanJobs", {created("http://[::1/")});
  const Result<std::uint64_t> result = run.run("Feeder");
  // Asserted, not just expected, because error() below needs a failed result.
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("invalid URL")) << result.error();
  EXPECT_EQ(run.scanner.requests.size(), 1u);
}

// Once a page has come, 404 and 410 end the job with the page count. At the first page, the feeder
// reads 404, 409 and 500 as err.no_pages, while the platen and other sources report 409 as HTTP
// 409. Later in the stack a 500 is a real error, HTTP 500.
TEST(ScanJob, NextDocumentOutcomes) {
  struct Case {
    const char* name;
    const char* source;
    std::vector<Result<EsclResponse>> replies;
    Result<std::uint64_t> expected;
    // Shows where the job stops by itself: the platen row has a second page ready, but only one
    // GET may be sent.
    std::size_t gets;
  };
  const Case cases[] = {
      {"a flatbed gives one page", "Platen", {reply(200, "p"), reply(200, "p")}, 1, 1},
      {"end of the stack", "Feeder", {reply(200, "p"), reply(200, "p"), reply(404)}, 2, 3},
      {"gone", "Feeder", {reply(200, "p"), reply(410)}, 1, 2},
      {"nothing in the feeder", "Feeder", {reply(404)}, fail("err.no_pages"), 1},
      {"empty feeder at the first page", "Feeder", {reply(409)}, fail("err.no_pages"), 1},
      {"platen conflict", "Platen", {reply(409)}, fail("HTTP 409"), 1},
      {"other sources conflict", "Camera", {reply(409)}, fail("HTTP 409"), 1},
      {"feeder error at the first page", "Feeder", {reply(500)}, fail("err.no_pages"), 1},
      {"feeder error later", "Feeder", {reply(200, "p"), reply(500)}, fail("HTTP 500"), 2},
      {"platen error", "Platen", {reply(500)}, fail("HTTP 500"), 1},
      {"unexpected status", "Feeder", {reply(200, "p"), reply(418)}, fail("HTTP 418"), 2},
      {"transport failure", "Feeder", {reply(200, "p"), fail("request or response body error")},
       fail("request or response body error"), 2},
  };
  for (const Case& c : cases) {
    JobRun run;
    run.scanner.script("POST", "http://localhost/eSCL/ScanJobs", {created()});
    run.scanner.script("GET", next_document, c.replies);
    EXPECT_EQ(run.run(c.source), c.expected) << c.name;
    EXPECT_EQ(run.scanner.count("GET", next_document), c.gets) << c.name;
    EXPECT_EQ(run.scanner.count("DELETE", job), 1u) << c.name;
    // The DELETE must be the last request, whether the job ended well or not.
    EXPECT_EQ(run.scanner.requests.back(), "DELETE " + std::string(job)) << c.name;
  }
}

// Busy answers are polled every 500 ms, so 200 of them take 100 s, inside the 120 s window. The
// page then restarts the window, which allows 240 more waits (120 s). With a single window for the
// whole job only 40 waits would be left after the page, 240 in all.
TEST(ScanJob, WaitsTwoMinutesWithoutProgressAndRestartsTheWindowAfterEachPage) {
  JobRun run;
  run.scanner.script("POST", "http://localhost/eSCL/ScanJobs", {created()});
  std::vector<Result<EsclResponse>> replies;
  // 200 busy answers (100 s), a page, then busy for good.
  for (int i = 0; i < 200; ++i) replies.push_back(reply(503));
  replies.push_back(reply(200, "p"));
  replies.push_back(reply(503));
  run.scanner.script("GET", next_document, replies);
  EXPECT_EQ(run.run("Feeder"), Result<std::uint64_t>(fail("HTTP 503")));
  EXPECT_EQ(run.pages.size(), 1u);
  // 200 waits before the page, 240 after it.
  EXPECT_EQ(run.clock.sleeps.size(), 440u);
  EXPECT_EQ(run.scanner.count("DELETE", job), 1u);
}

// The flag is already set when the job starts, yet the POST and the first GET go out and p1 is
// delivered. The flag then stops the job before a second GET, and the scanner's job is still
// deleted.
TEST(ScanJob, CancelTakesEffectAfterTheNextHandedOverPage) {
  JobRun run;
  run.cancelled = true;
  run.scanner.script("POST", "http://localhost/eSCL/ScanJobs", {created()});
  run.scanner.script("GET", next_document, {reply(200, "p1"), reply(200, "p2")});
  EXPECT_EQ(run.run("Feeder"), Result<std::uint64_t>(fail("err.cancelled")));
  EXPECT_EQ(run.pages, std::vector<std::string>{"p1"});
  EXPECT_EQ(run.scanner.count("GET", next_document), 1u);
  EXPECT_EQ(run.scanner.count("DELETE", job), 1u);
}

// The page is fetched before the closed channel is noticed, so one GET is expected. The channel's
// error becomes the job's result, after the DELETE.
TEST(ScanJob, StopsWhenTheReceiverIsGone) {
  JobRun run;
  run.close_receiver = true;
  run.scanner.script("POST", "http://localhost/eSCL/ScanJobs", {created()});
  run.scanner.script("GET", next_document, {reply(200, "p1"), reply(200, "p2")});
  EXPECT_EQ(run.run("Feeder"), Result<std::uint64_t>(fail("sending on a closed channel")));
  EXPECT_EQ(run.scanner.count("GET", next_document), 1u);
  EXPECT_EQ(run.scanner.count("DELETE", job), 1u);
}

// The only job here that really sleeps: one 503 costs a full second of test time.
TEST(ScanJob, RetriesJobCreationOnTheRealClock) {
  FakeScanner scanner;
  scanner.script("POST", "http://localhost/eSCL/ScanJobs", {reply(503), created()});
  scanner.script("GET", next_document, {reply(200, "p")});
  std::atomic<bool> cancelled{false};
  const ScanJobLink link{
      .base = std::string(base),
      .exchange = [&](std::string_view m, std::string_view u, std::optional<std::string_view> b) {
        return scanner.exchange(m, u, b);
      },
      .clock = steady_scan_clock(),
      .cancelled = cancelled,
  };
  ScanRequest request;
  request.input_source = "Platen";
  // No thread drains this channel. The platen gives a single page, which fits into it, and the
  // receiver stays open until the end of the test.
  auto [sender, receiver] = make_page_channel();
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(run_scan_job(link, request, sender), Result<std::uint64_t>(1));
  // Only a lower bound, so a slow machine cannot fail the test.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 1s);
}

// The first two sends return although nobody receives yet, and the third comes from another
// thread. Closing the sender does not drop queued pages: receive() hands out all three before it
// returns empty.
TEST(PageChannel, DeliversInOrderAndEndsWhenTheSenderCloses) {
  auto [sender, receiver] = make_page_channel();
  ASSERT_TRUE(sender.send("a"));
  ASSERT_TRUE(sender.send("b"));
  std::thread producer([s = std::move(sender)]() mutable {
    (void)s.send("c");
    s.close();
  });
  std::vector<std::string> received;
  while (auto page = receiver.receive()) received.push_back(*page);
  producer.join();
  EXPECT_EQ(received, (std::vector<std::string>{"a", "b", "c"}));

  // A send to a closed receiver returns an error instead of waiting; StopsWhenTheReceiverIsGone
  // expects the same text from the job.
  auto [late_sender, gone] = make_page_channel();
  gone.close();
  EXPECT_EQ(late_sender.send("x"), Status(fail("sending on a closed channel")));
}

// A feeder faster than the page processing: the sender waits while the
// channel is full, so no more than its limit is ever held; order is kept.
TEST(PageChannel, AFullChannelMakesTheSenderWait) {
  const struct {
    PageChannelLimits limits;
    std::size_t document_size;
    // Whichever limit is reached first: 3 pages in the first row, 3000 / 1000 = 3 documents in the
    // second. In the third, a document over the byte budget still enters an empty channel, as
    // otherwise it could never be sent.
    std::size_t most_held;
  } cases[] = {
      {{.pages = 3, .bytes = 1 << 20}, 10, 3},
      {{.pages = 100, .bytes = 3000}, 1000, 3},
      {{.pages = 4, .bytes = 100}, 1000, 1},  // larger than the budget: one at a time
  };
  for (const auto& c : cases) {
    auto [sender, receiver] = make_page_channel(c.limits);
    constexpr std::size_t count = 30;
    std::atomic<std::size_t> sent{0};
    // The sender is not closed by hand. It is destroyed with the thread's function, and the
    // receive loop below relies on that to end.
    std::thread producer([&, s = std::move(sender)]() mutable {
      for (std::size_t i = 0; i < count; ++i) {
        std::string document = std::to_string(i);
        // Pads the number with dots to the size under test; the receiver reads the number back up
        // to the first dot.
        document.resize(c.document_size, '.');
        if (!s.send(std::move(document))) return;
        // Raised after send() returns, so it may lag behind the channel but never run ahead of it.
        // The check below cannot fail by timing alone.
        ++sent;
      }
    });
    std::size_t received = 0;
    while (auto page = receiver.receive()) {
      EXPECT_EQ(page->substr(0, page->find('.')), std::to_string(received)) << "in sending order";
      ++received;
      // Everything sent and not yet received sits in the channel.
      EXPECT_LE(sent.load(), received + c.most_held) << c.limits.pages << " " << c.limits.bytes;
      std::this_thread::sleep_for(1ms);  // processing is slower than the feeder
    }
    producer.join();
    EXPECT_EQ(received, count);
  }
}

// The channel holds one page, so "b" has to wait behind "a", and closing the receiver must wake
// that send with an error.
TEST(PageChannel, ClosingTheReceiverReleasesAWaitingSender) {
  auto [sender, receiver] = make_page_channel({.pages = 1});
  ASSERT_TRUE(sender.send("a"));
  Status second;
  std::thread producer([&, s = std::move(sender)]() mutable { second = s.send("b"); });
  // Gives the producer time to block. If it has not sent by then, it finds the channel closed and
  // gets the same error, so the outcome does not depend on timing.
  std::this_thread::sleep_for(20ms);
  receiver.close();
  producer.join();
  EXPECT_EQ(second, Status(fail("sending on a closed channel")));
}

}  // namespace
}  // namespace vb
