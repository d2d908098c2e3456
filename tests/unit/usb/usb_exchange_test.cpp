/*
 * Checks HTTP carried over a USB pipe, from the request bytes to the parsed reply, with a scripted
 * channel in place of a device. The transport owns the channel, while the test keeps the channel's
 * shared record, so replies are loaded there before an exchange and the written pieces, read count
 * and closing are looked at afterwards. Where the exact moment of completion or a size limit
 * matters, the reply parser is fed directly instead.
 */
#include <gtest/gtest.h>

#include "unit/usb/fake_channel.hpp"
#include "usb/usb_reply.hpp"
#include "usb/usb_request.hpp"
#include "usb/usb_transport.hpp"

namespace {

struct Scanner {
  // Must stay declared before transport: members are initialized in declaration order, and the
  // transport's initializer moves the channel away. The other way round, channel->shared would go
  // through an empty pointer.
  std::shared_ptr<FakeChannel::Shared> pipe;
  vb::UsbTransport transport;
  Scanner() : Scanner(std::make_unique<FakeChannel>()) {}
  explicit Scanner(std::unique_ptr<FakeChannel> channel)
      : pipe(channel->shared), transport(vb::UsbTransport::Kind::WinUsb, std::move(channel)) {}
  vb::Result<vb::EsclResponse> get(std::deque<std::string> reads) {
    // Replaces the script instead of adding to it, so bytes left from an earlier call cannot run
    // into this reply.
    pipe->reads = std::move(reads);
    // The fake channel ignores timeouts, so the five seconds are never waited for; a script that
    // runs out fails at once.
    return vb::usb_http_exchange(transport, "GET", "/eSCL/ScannerStatus", std::nullopt, std::chrono::seconds(5));
  }
};

TEST(UsbRequest, FramingAndPieces) {
  EXPECT_EQ(vb::usb_request_bytes("GET", "/eSCL/ScannerStatus", std::nullopt),
            "GET /eSCL/ScannerStatus HTTP/1.1\r\nHost: localhost\r\n\r\n");
  EXPECT_EQ(vb::usb_request_bytes("POST", "/eSCL/ScanJobs", "<x/>"),
            "POST /eSCL/ScanJobs HTTP/1.1\r\nHost: localhost\r\nContent-Type: text/xml\r\nContent-Length: 4\r\n\r\n<x/>");

  // A 70000-byte request goes out in pieces of at most 32768 bytes.
  const std::size_t head = vb::usb_request_bytes("POST", "/eSCL/ScanJobs", std::string(10000, 'b')).size() - 10000;
  // The head contains the digits of Content-Length, so it is measured with a 10000-byte body. The
  // real body is a little under 70000 bytes, also five digits, which keeps the head the same
  // length and makes the total exactly 70000.
  const std::string body(70000 - head, 'b');
  ASSERT_EQ(vb::usb_request_bytes("POST", "/eSCL/ScanJobs", body).size(), 70000u);
  Scanner scanner;
  scanner.pipe->reads = {"HTTP/1.1 201 Created\r\nLocation: /eSCL/ScanJobs/1\r\n\r\n"};
  const auto reply = vb::usb_http_exchange(scanner.transport, "POST", "/eSCL/ScanJobs", body, std::chrono::seconds(5));
  ASSERT_TRUE(reply) << reply.error();
  std::vector<std::size_t> sizes;
  for (const std::string& piece : scanner.pipe->writes) sizes.push_back(piece.size());
  // Two full pieces make 65536 bytes and leave 4464 of the 70000.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{32768, 32768, 4464}));
  EXPECT_EQ(reply->status, 201);
  EXPECT_EQ(reply->location, "/eSCL/ScanJobs/1");
}

TEST(UsbReply, ChunkedOverThreeReads) {
  Scanner scanner;
  // The cuts fall at awkward places: the first read ends after the 16 bytes of chunk "10" (hex)
  // but before their line end, which opens the second read. The extension after "5;" does not
  // count towards the size, and the capital in "Chunked" makes no difference.
  const auto reply = scanner.get({"HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n10\r\n0123456789abcdef",
                                  "\r\n5;name=x\r\nhello\r\n", "0\r\n\r\n"});
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->body, "0123456789abcdefhello");
  EXPECT_EQ(reply->body.size(), 21u);
  // A missing Location header gives no value at all, not an empty string.
  EXPECT_FALSE(reply->location);
}

// Replies and what they give; each one is also fed a byte at a time, and
// every reply must be complete without reading past its end.
struct ReplyCase {
  const char* name;
  std::string reply;
  int status;  // -1: err.usb_http
  std::string body;
  std::optional<std::string> location = std::nullopt;
};

// Rules the rows pin down: header names match in either case and with a space before the colon,
// the last of repeated headers counts, and a reply with neither length nor chunks has an empty
// body. Numbers may carry a plus sign. The failing ones sit just past a bound: 65536 no longer
// fits 16 bits, 18446744073709551616 and hex 10000000000000000 are both 2^64, and 536870913 is 512
// MiB plus one.
std::vector<ReplyCase> reply_cases() {
  return {
      {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello!", 200, "hello"},
      {"plus length", "HTTP/1.1 200 OK\r\ncontent-length: +5\r\n\r\nhello", 200, "hello"},
      {"no length", "HTTP/1.1 200 OK\r\nX: y\r\n\r\nignored", 200, ""},
      {"last header wins", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\nCONTENT-LENGTH : 2\r\n\r\nhello", 200, "he"},
      {"chunked beats length", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", 200, "abc"},
      {"chunked later replaced", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\nContent-Length: 2\r\n\r\nab", 200, "ab"},
      {"trailer", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\nX-T: 1\r\n\r\n", 200, "ab"},
      {"upper hex", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n+A\r\n0123456789\r\n0\r\n\r\n", 200, "0123456789"},
      {"location", "HTTP/1.1 201 Created\r\nlocation:  /eSCL/ScanJobs/9 \r\n\r\n", 201, "", "/eSCL/ScanJobs/9"},
      {"status plus", "HTTP/1.1 +404 Not Found\r\n\r\n", 404, ""},
      {"status abc", "HTTP/1.1 abc OK\r\n\r\n", -1, ""},
      {"status overflow", "HTTP/1.1 65536 OK\r\n\r\n", -1, ""},
      {"status missing", "HTTP/1.1\r\n\r\n", -1, ""},
      {"header not utf8", "HTTP/1.1 200 OK\r\nX: \xFF\r\n\r\n", -1, ""},
      {"length empty", "HTTP/1.1 200 OK\r\nContent-Length:\r\n\r\n", -1, ""},
      {"length sign only", "HTTP/1.1 200 OK\r\nContent-Length: +\r\n\r\n", -1, ""},
      {"length negative", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", -1, ""},
      {"length overflow", "HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551616\r\n\r\n", -1, ""},
      {"length beyond limit", "HTTP/1.1 200 OK\r\nContent-Length: 536870913\r\n\r\n", -1, ""},
      {"chunk size huge", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFF\r\n", -1, ""},
      {"chunk size overflow", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10000000000000000\r\n", -1, ""},
      {"chunk size invalid", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nxyz\r\n", -1, ""},
      {"chunk size empty", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n\r\n", -1, ""},
  };
}

TEST(UsbReply, TableOfReplies) {
  for (const ReplyCase& c : reply_cases()) {
    // 65536 is longer than each reply in the table, so that pass scripts it as one read; step 1
    // puts a cut between all neighbouring bytes.
    for (const std::size_t step : {std::size_t{65536}, std::size_t{1}}) {
      Scanner scanner;
      const auto reply = scanner.get(in_reads(c.reply, step));
      if (c.status < 0) {
        ASSERT_FALSE(reply) << c.name;
        // The exact text matters: a parser that merely waited for more would empty the script and
        // fail with err.usb_timeout instead.
        EXPECT_EQ(reply.error(), "err.usb_http") << c.name;
        continue;
      }
      ASSERT_TRUE(reply) << c.name << ": " << reply.error();
      EXPECT_EQ(reply->status, c.status) << c.name;
      EXPECT_EQ(reply->body, c.body) << c.name;
      EXPECT_EQ(reply->location, c.location) << c.name;
    }
  }
}

TEST(UsbReply, CompleteOnlyWhenTheBodyHasArrived) {
  vb::UsbReplyParser parser;
  // feed gives a Result holding "complete or not", so the star unwraps it first. Three of the five
  // announced bytes are here.
  EXPECT_FALSE(*parser.feed("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhel"));
  EXPECT_TRUE(*parser.feed("lo!"));
  // The "!" came in the same piece but lies past the announced length, so it is not in the body.
  EXPECT_EQ(parser.take().body, "hello");

  // A chunk is taken only with the two bytes after it.
  vb::UsbReplyParser chunked;
  EXPECT_FALSE(*chunked.feed("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc"));
  // This brings the line end of "abc" and the zero chunk, but the blank line that closes the
  // trailer is still to come.
  EXPECT_FALSE(*chunked.feed("\r\n0\r\n"));
  EXPECT_TRUE(*chunked.feed("\r\n"));
}

TEST(UsbReply, BoundedSizesFailAtOnce) {
  // The size line alone decides: no read follows it.
  Scanner scanner;
  // The size is 2^64 - 1, the largest 64-bit value, so a sum with it would wrap round to a small
  // number.
  const auto reply = scanner.get({"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFF\r\n"});
  EXPECT_EQ(reply.error(), "err.usb_http");
  // Another read would raise this to 2 and find the script empty.
  EXPECT_EQ(scanner.pipe->read_calls, 1);

  // Chunks that together pass the limit fail as well.
  vb::UsbReplyParser small(10);
  // With a limit of 10 the first chunk of 6 is accepted.
  EXPECT_FALSE(*small.feed("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n6\r\nabcdef\r\n"));
  // 6 + 5 = 11 passes the limit, and the size line is refused before its data arrives.
  EXPECT_EQ(small.feed("5\r\n").error(), "err.usb_http");

  // A header that never ends is refused instead of filling memory.
  vb::UsbReplyParser endless;
  auto result = endless.feed("HTTP/1.1 200 OK\r\n");
  const std::string filler(64 * 1024, 'x');
  // The filler has no line end, so the header cannot finish. Twenty rounds offer 1.25 MiB at most,
  // and the loop stops early at the first error because an error has no value to test.
  for (int i = 0; i < 20 && result && !*result; ++i) result = endless.feed(filler);
  EXPECT_EQ(result.error(), "err.usb_http");
}

TEST(UsbReply, ReadFailuresPassThrough) {
  Scanner scanner;
  scanner.pipe->read_error = "err.usb_timeout";
  // The one scripted read gives a valid but short body; the next finds the script empty, and that
  // channel error must come out unchanged.
  EXPECT_EQ(scanner.get({"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhel"}).error(), "err.usb_timeout");
}

TEST(UsbProbeStatus, KeepsOnlyAScannerThatAnswers200) {
  {
    auto channel = std::make_unique<FakeChannel>();
    // Copied before the channel is moved into the transport, as the unique_ptr is empty
    // afterwards.
    auto pipe = channel->shared;
    pipe->reads = {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"};
    auto probed = vb::usb_probe_status(vb::UsbTransport(vb::UsbTransport::Kind::WinUsb, std::move(channel)));
    ASSERT_TRUE(probed) << probed.error();
    EXPECT_EQ(pipe->writes.at(0), "GET /eSCL/ScannerStatus HTTP/1.1\r\nHost: localhost\r\n\r\n");
    // The accepted transport lives on inside probed, so its channel must not have been destroyed.
    EXPECT_FALSE(pipe->closed);
  }
  // Pairs a script with the expected error: a status other than 200 becomes the text "HTTP 503",
  // while an empty script makes the first read fail and its error passes through.
  for (const auto& [reads, text] : std::vector<std::pair<std::deque<std::string>, std::string>>{
           {{"HTTP/1.1 503 Busy\r\n\r\n"}, "HTTP 503"}, {{}, "err.usb_timeout"}}) {
    auto channel = std::make_unique<FakeChannel>();
    auto pipe = channel->shared;
    pipe->reads = reads;
    auto probed = vb::usb_probe_status(vb::UsbTransport(vb::UsbTransport::Kind::StillImage, std::move(channel)));
    ASSERT_FALSE(probed);
    EXPECT_EQ(probed.error(), text);
    // closed is set by the channel's destructor, so this shows that the refused transport was
    // destroyed and does not keep the device open.
    EXPECT_TRUE(pipe->closed);
  }
}

}  // namespace
