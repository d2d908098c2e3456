/*
 * Drives run_scan from end to end with drawn JPEG pages in place of a scanner, and checks its two
 * page helpers and its sheet decision directly. A producer built by producing() sends encoded
 * documents through a PageSender; run_scan decodes and judges them, then calls a RecordingOutput,
 * whose event list shows the order of stores, announcements and separators. Profile and
 * capabilities come from feeder_profile() and feeder_scanner(), and a test changes just the fields
 * it is about. An optional ProducerRecord shows the other end: the request the job received and
 * how its last send ended.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "escl/scan_driver.hpp"
#include "imaging/codec.hpp"
#include "settings/profile.hpp"

namespace vb {
namespace {

// A 100-dpi page with a block of "print" (or none, for a blank page) whose
// top-left corner is given.
std::string page_jpeg(bool printed, PixelFormat format = PixelFormat::rgb8, std::uint32_t mark_x = 150,
                      std::uint32_t mark_y = 200) {
  Image page = *make_image(850, 1100, format, 255);
  // The block is 400 by 300 pixels and is written without a bounds check, so mark_x may be at most
  // 450 and mark_y at most 800 on this 850 by 1100 page.
  if (printed) {
    for (std::uint32_t y = mark_y; y < mark_y + 300; ++y) {
      for (std::uint32_t x = mark_x; x < mark_x + 400; ++x) {
        // Cells of 8 by 12 pixels alternate between black and white, so about half of the block is
        // dark.
        if ((x / 8 + y / 12) % 2 == 0) std::fill_n(page.row(y) + x * page.channels(), page.channels(), 0);
      }
    }
  }
  return *encode_jpeg(page, 90, false, 100);
}

struct StoredCall {
  std::uint32_t id;
  PageKind kind;
  float dpi;
  // Owns its bytes, because store_page is handed no more than a view of them.
  std::string encoded;
};

// Records what the driver stores and announces, in order.
class RecordingOutput final : public ScanOutput {
 public:
  Result<std::uint32_t> store_page(PageKind kind, float dpi, std::vector<BarcodeHit>, std::string_view encoded) override {
    // The number is taken before the failure check, so a failing store uses one up as well.
    const std::uint32_t id = next_id++;
    if (fail_store) return fail("disk full");
    stored.push_back({id, kind, dpi, std::string(encoded)});
    events.push_back("store " + std::to_string(id));
    return id;
  }
  Result<std::string> preview(const Image& page, std::uint32_t box_edge) override {
    previews.push_back(page);
    // The box edge goes into the text, so a test can read from a page's thumb which size the
    // driver asked for.
    return "data:image/jpeg;base64,edge" + std::to_string(box_edge);
  }
  Status emit_page(const ScannedPage& page) override {
    pages.push_back(page);
    events.push_back("scan-page " + std::to_string(page.id));
    return {};
  }
  Status emit_separator() override {
    events.push_back("scan-separator");
    return {};
  }

  std::uint32_t next_id = 1;
  bool fail_store = false;
  std::vector<StoredCall> stored;
  std::vector<Image> previews;
  std::vector<ScannedPage> pages;
  std::vector<std::string> events;
};

Capabilities feeder_scanner() {
  Capabilities caps;
  caps.sources = {"Platen", "Feeder"};
  caps.duplex = true;
  // No one-bit mode is listed, which is why the bilevel test sends grey pages and expects
  // black-and-white ones to be stored.
  caps.color_modes = {"RGB24", "Grayscale8"};
  caps.resolutions = {100, 300};
  caps.max = {{"Platen", {2550, 3508}}, {"Feeder", {2550, 4200}}};
  return caps;
}

Profile feeder_profile() {
  Profile profile;
  profile.source = "Feeder";
  // Letter at 100 dpi is 850 by 1100 pixels, exactly what page_jpeg draws, so page sizes can be
  // compared without scaling.
  profile.resolution = 100;
  profile.page_size = "Letter";
  return profile;
}

// Filled in by the producer after its last send, through a plain pointer: the record must outlive
// the run_scan call.
struct ProducerRecord {
  Status last_send;
  ScanRequest request;
};

// A producer that hands over the documents and then ends with `result`.
ScanProducer producing(std::vector<std::string> documents, Result<std::uint64_t> result, ProducerRecord* record = nullptr) {
  return [documents = std::move(documents), result, record](const ScanRequest& request, PageSender sender) {
    Status sent;
    for (const std::string& document : documents) {
      sent = sender.send(document);
      // Stops at the first refused document, so last_send keeps that refusal instead of a later
      // outcome.
      if (!sent) break;
    }
    if (record) {
      record->last_send = sent;
      record->request = request;
    }
    // A refused send replaces the planned result, so the job itself then ends with the channel's
    // error.
    if (!sent) return Result<std::uint64_t>(fail(sent.error()));
    return result;
  };
}

TEST(SheetDecision, FullTable) {
  // "any" and the capitalised "Front" both reach the last branch below: a text that is not an
  // exact match must behave like "any".
  const char* const modes[] = {"none", "front", "back", "both", "any", "Front"};
  const BackSide backs[] = {BackSide::absent, BackSide::printed, BackSide::blank};
  for (const char* mode : modes) {
    for (const bool r : {false, true}) {
      for (const bool f : {false, true}) {
        for (const BackSide back : backs) {
          const bool b = back == BackSide::blank;
          const std::string m = mode;
          SheetDecision want;
          if (m == "none") want = {!(f && r), false, !(b && r)};
          else if (m == "front") want = {!f, f, !(b && (r || f))};
          else if (m == "back") want = {!(f && (r || b)), b, !b};
          else if (m == "both") want = {!(f && (r || b)), f && b, !(b && (r || f))};
          else want = {!f, f || b, !b};
          // An absent back counts as not blank in the formulas, which would keep it; there is no
          // page to keep, so the value is forced to false.
          if (back == BackSide::absent) want.keep_back = false;
          EXPECT_EQ(sheet_decision(decode_choice<SplitSide>(mode), r, f, back), want)
              << "mode " << mode << " remove_blank " << r << " front blank " << f << " back " << int(back);
        }
      }
    }
  }
}

TEST(CropToRequest, TurnsRotatedFeederPagesBack) {
  // Unequal edges make a missing turn show in the size, and the single black pixel tells the
  // direction: a clockwise turn would put it top right.
  Image page = *make_image(30, 20, PixelFormat::grey8, 255);
  page.row(0)[0] = 0;  // top-left
  ScanRequest request;
  request.rotated = true;
  const Image turned = crop_to_request(page, request);
  EXPECT_EQ(turned.width, 20u);
  EXPECT_EQ(turned.height, 30u);
  EXPECT_EQ(turned.row(29)[0], 0);  // a quarter turn counter-clockwise puts it bottom-left
}

TEST(CropToRequest, CutsARaisedRegionBackToTheWantedSize) {
  struct Case {
    const char* source;
    std::uint32_t left;
  };
  for (const Case& c : {Case{"Feeder", 35}, Case{"Platen", 0}}) {
    Image page = *make_image(100, 100, PixelFormat::grey8, 255);
    // Every pixel of the top row holds its own column number, so the first pixel of the cut names
    // its left edge. A feeder centres the sheet, (100 - 30) / 2 = 35, while a platen starts at 0.
    for (std::uint32_t x = 0; x < 100; ++x) page.row(0)[x] = static_cast<std::uint8_t>(x);
    ScanRequest request;
    request.input_source = c.source;
    request.enlarged = true;
    request.resolution = 150;
    request.width = 60;    // 30 px at 150 dpi
    // At 150 dpi this would be 500 pixels, five times the height of the page.
    request.height = 1000; // more than the page: limited to it
    const Image cut = crop_to_request(page, request);
    EXPECT_EQ(cut.width, 30u) << c.source;
    EXPECT_EQ(cut.height, 100u) << c.source;
    EXPECT_EQ(cut.row(0)[0], c.left) << c.source;
  }
  Image page = *make_image(10, 10, PixelFormat::grey8, 255);
  const Image same = crop_to_request(page, ScanRequest{});
  EXPECT_EQ(same.width, 10u);
}

TEST(ScannedPageJson, KeepsItsKeyOrder) {
  const ScannedPage page{7, "data:image/jpeg;base64,AA", 850, 1100, 100};
  // Compares the dumped text, since comparing JSON objects would not notice a changed order;
  // nlohmann's default object type would sort these keys alphabetically.
  EXPECT_EQ(scanned_page_json(page).dump(),
            R"({"id":7,"thumb":"data:image/jpeg;base64,AA","w":850,"h":1100,"dpi":100})");
}

TEST(RunScan, StoresAndAnnouncesEveryPageOfASimplexScan) {
  RecordingOutput output;
  ProducerRecord record;
  Profile profile = feeder_profile();
  profile.intent = "Photo";  // a document scan would store this black-and-white print as grey
  const auto kept = run_scan(profile, feeder_scanner(), output,
                             producing({page_jpeg(true), page_jpeg(true), page_jpeg(true)}, 3, &record));
  EXPECT_EQ(kept, Result<std::uint64_t>(3));
  ASSERT_EQ(output.pages.size(), 3u);
  // The store comes before its announcement each time, so an announced id already has its page.
  EXPECT_EQ(output.events, (std::vector<std::string>{"store 1", "scan-page 1", "store 2", "scan-page 2", "store 3",
                                                     "scan-page 3"}));
  EXPECT_EQ(output.pages[0].thumb, "data:image/jpeg;base64,edge600");
  EXPECT_EQ(output.pages[0].w, 850u);
  EXPECT_EQ(output.pages[0].h, 1100u);
  EXPECT_EQ(output.pages[0].dpi, 100u);
  EXPECT_EQ(output.stored[0].kind, PageKind::Color);
  EXPECT_EQ(output.stored[0].dpi, 100.0f);
  EXPECT_TRUE(output.stored[0].encoded.starts_with("\xFF\xD8")) << "a JPEG file";
  EXPECT_EQ(record.request.input_source, "Feeder");
}

TEST(RunScan, AFeederFasterThanTheProcessingLosesNoPageAndKeepsTheOrder) {
  Profile profile = feeder_profile();
  profile.intent = "Photo";
  RecordingOutput output;
  std::vector<std::string> documents;
  // The marks start at 100, 130 and so on up to 430; the last one ends at 830, still inside the
  // page.
  for (std::uint32_t i = 0; i < 12; ++i) documents.push_back(page_jpeg(true, PixelFormat::rgb8, 100 + 30 * i));
  EXPECT_EQ(run_scan(profile, feeder_scanner(), output, producing(documents, 12)), Result<std::uint64_t>(12));
  ASSERT_EQ(output.previews.size(), 12u);
  // Each page's mark starts further right: the pages are stored in the order sent.
  const auto mark_left = [](const Image& page) {
    for (std::uint32_t x = 0; x < page.width; ++x) {
      // These rows cover the whole block and thus both parities of y / 12, so the mark's first
      // column has a black cell wherever the mark starts. A page without a mark gives its width
      // and fails the comparison.
      for (std::uint32_t y = 200; y < 500; ++y) {
        if (page.row(y)[x * page.channels()] < 100) return x;
      }
    }
    return page.width;
  };
  for (std::uint32_t i = 0; i < 12; ++i) {
    EXPECT_EQ(output.pages[i].id, i + 1);
    // The tolerance allows for JPEG blurring at the edge and stays far below the 30 pixels between
    // neighbouring pages.
    EXPECT_NEAR(double(mark_left(output.previews[i])), 100.0 + 30 * i, 3) << i;
  }
}

TEST(RunScan, BilevelPagesAreStoredAsPng) {
  Profile profile = feeder_profile();
  profile.color = "BlackAndWhite1";
  RecordingOutput output;
  EXPECT_EQ(run_scan(profile, feeder_scanner(), output, producing({page_jpeg(true, PixelFormat::grey8)}, 1)),
            Result<std::uint64_t>(1));
  ASSERT_EQ(output.stored.size(), 1u);
  EXPECT_EQ(output.stored[0].kind, PageKind::BlackWhite);
  EXPECT_TRUE(output.stored[0].encoded.starts_with("\x89PNG"));
}

TEST(RunScan, ADroppedBlankPageUsesNoId) {
  Profile profile = feeder_profile();
  profile.remove_blank = true;
  RecordingOutput output;
  // The answer counts kept pages, not the 3 that the producer reports.
  EXPECT_EQ(run_scan(profile, feeder_scanner(), output,
                     producing({page_jpeg(true), page_jpeg(false), page_jpeg(true)}, 3)),
            Result<std::uint64_t>(2));
  EXPECT_EQ(output.events, (std::vector<std::string>{"store 1", "scan-page 1", "store 2", "scan-page 2"}));
}

TEST(RunScan, ABlankSimplexPageSeparatesWhenSplittingAtBlankPages) {
  Profile profile = feeder_profile();
  profile.split = "blank";
  RecordingOutput output;
  EXPECT_EQ(run_scan(profile, feeder_scanner(), output,
                     producing({page_jpeg(true), page_jpeg(false), page_jpeg(true)}, 3)),
            Result<std::uint64_t>(2));
  EXPECT_EQ(output.events, (std::vector<std::string>{"store 1", "scan-page 1", "scan-separator", "store 2",
                                                     "scan-page 2"}));
}

TEST(RunScan, ABlankFrontSeparatesAndItsPrintedBackStartsTheNextDocument) {
  Profile profile = feeder_profile();
  profile.sides = "long";
  profile.split = "blank";
  profile.split_side = "front";
  RecordingOutput output;
  // In duplex the documents pair up as front and back: pages 1 and 2 are the first sheet, 3 and 4
  // the second. The blank third page becomes the separator and takes no id, so the fourth is
  // stored as 3.
  EXPECT_EQ(run_scan(profile, feeder_scanner(), output,
                     producing({page_jpeg(true), page_jpeg(true), page_jpeg(false), page_jpeg(true)}, 4)),
            Result<std::uint64_t>(3));
  EXPECT_EQ(output.events, (std::vector<std::string>{"store 1", "scan-page 1", "store 2", "scan-page 2",
                                                     "scan-separator", "store 3", "scan-page 3"}));
}

TEST(RunScan, AnOddPairedPageIsHandledAfterTheJobEnds) {
  Profile profile = feeder_profile();
  profile.sides = "long";
  profile.split = "blank";
  profile.split_side = "both";
  RecordingOutput output;
  // Two full sheets and a front without a back: whether a back will follow is known only once the
  // job has ended.
  std::vector<std::string> documents(5, page_jpeg(true));
  EXPECT_EQ(run_scan(profile, feeder_scanner(), output, producing(documents, 5)), Result<std::uint64_t>(5));
  EXPECT_EQ(output.pages.size(), 5u);
}

TEST(RunScan, TurnsShortEdgeBackSides) {
  Profile profile = feeder_profile();
  profile.sides = "short";
  profile.intent = "Photo";
  RecordingOutput output;
  // Both pages carry their mark at the top left; the back is turned.
  EXPECT_EQ(run_scan(profile, feeder_scanner(), output, producing({page_jpeg(true), page_jpeg(true)}, 2)),
            Result<std::uint64_t>(2));
  ASSERT_EQ(output.previews.size(), 2u);
  const auto dark_at = [](const Image& page, std::uint32_t x, std::uint32_t y) {
    std::uint32_t sum = 0;
    // Counts dark rows in one column over 100 rows; a checkered column has about 50, so more than
    // 20 means the mark is there.
    for (std::uint32_t yy = y; yy < y + 100; ++yy) sum += page.row(yy)[x * page.channels()] < 128;
    return sum > 20;
  };
  // The upright mark covers x 150 to 549 and y 200 to 499; after a half turn it covers x 300 to
  // 699 and y 600 to 899. Each probe point lies in just one of the two areas.
  EXPECT_TRUE(dark_at(output.previews[0], 300, 300));
  EXPECT_FALSE(dark_at(output.previews[0], 550, 700));
  EXPECT_FALSE(dark_at(output.previews[1], 300, 300));
  EXPECT_TRUE(dark_at(output.previews[1], 550, 700));
}

TEST(RunScan, APageThatDoesNotDecodeEndsTheScanAndStopsTheJob) {
  const std::string whole = page_jpeg(true);
  const struct {
    const char* what;
    std::string document;
    std::string error;  // empty: the decoder's own text, whatever it is
  } cases[] = {
      {"not an image", "not an image", ""},
      {"cut short, still ending with its end marker", whole.substr(0, whole.size() / 2) + "\xFF\xD9",
       "Corrupt JPEG data: premature end of data segment"},
  };
  for (const auto& c : cases) {
    RecordingOutput output;
    ProducerRecord record;
    std::vector<std::string> documents{whole, c.document};
    // Enough further pages that the job cannot finish sending before the bad second page is met.
    for (int i = 0; i < 50; ++i) documents.push_back(whole);
    const auto result = run_scan(feeder_profile(), feeder_scanner(), output, producing(documents, 52, &record));
    ASSERT_FALSE(result) << c.what;
    // The refused send is only a consequence of stopping; the answer must name the page's error,
    // which caused it.
    EXPECT_NE(result.error(), "sending on a closed channel") << c.what;
    if (!c.error.empty()) {
      EXPECT_EQ(result.error(), c.error) << c.what;
    }
    EXPECT_EQ(output.pages.size(), 1u) << c.what;
    // The channel holds a few pages only, so the job was still sending when the loop stopped.
    EXPECT_EQ(record.last_send, Status(fail("sending on a closed channel"))) << c.what;
  }
}

TEST(RunScan, AFailedStoreEndsTheScan) {
  RecordingOutput output;
  output.fail_store = true;
  // The producer itself succeeds with 1, yet the store's error is the answer, and the page is
  // never announced.
  EXPECT_EQ(run_scan(feeder_profile(), feeder_scanner(), output, producing({page_jpeg(true)}, 1)),
            Result<std::uint64_t>(fail("disk full")));
  EXPECT_TRUE(output.pages.empty());
}

TEST(RunScan, TheJobsErrorIsTheAnswerWhenEveryPageWasKept) {
  RecordingOutput output;
  // The page sent before the job failed is still stored and announced, but the error is returned
  // instead of the count.
  EXPECT_EQ(run_scan(feeder_profile(), feeder_scanner(), output, producing({page_jpeg(true)}, fail("err.cancelled"))),
            Result<std::uint64_t>(fail("err.cancelled")));
  EXPECT_EQ(output.pages.size(), 1u);
}

TEST(RunScan, AProducerThatThrowsAnswersPanic) {
  RecordingOutput output;
  const ScanProducer throwing = [](const ScanRequest&, PageSender sender) -> Result<std::uint64_t> {
    (void)sender.send(page_jpeg(true));
    throw std::runtime_error("boom");
  };
  // The exception's own text "boom" does not reach the caller, and the page sent before the throw
  // is still kept.
  EXPECT_EQ(run_scan(feeder_profile(), feeder_scanner(), output, throwing), Result<std::uint64_t>(fail("panic")));
  EXPECT_EQ(output.pages.size(), 1u);
}

}  // namespace
}  // namespace vb
