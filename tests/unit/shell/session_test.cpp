/*
 * Covers the session, which keeps scanned pages as files named by id along with a record of kind,
 * dpi and barcodes. Stores hand out rising ids that are spent even when the write fails, and a
 * discard removes pages without resetting the count. An `Access` is a view of the pages: while one
 * is held, a discard marks pages, and their files go when the view is released. Threaded tests
 * check this against a running save and against viewers that render during a discard. The
 * remaining tests separate unknown pages from files that cannot be read.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <future>
#include <thread>

#include "imaging/codec.hpp"
#include "shell/page_render.hpp"
#include "shell/session.hpp"
#include "shell_fixtures.hpp"

namespace {

namespace fs = std::filesystem;
using vb::PageKind;
using vb::Session;

// Real encoded pictures, because some tests render or decode what they store.
std::string small_jpeg() { return *vb::encode_jpeg(*vb::make_image(8, 6, vb::PixelFormat::rgb8, 90), 80, false, 300); }
std::string small_png() { return *vb::encode_png(*vb::make_image(8, 6, vb::PixelFormat::grey8, 0)); }

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Session, NamesFilesByIdAndKindAndWritesThemPrivately) {
  vb::test::TempDir dir;
  Session session(dir.path);
  // Asking for the next id does not use it up: the first store below still gets 1.
  EXPECT_EQ(session.next_id(), 1u);
  const std::string jpeg = small_jpeg();
  const std::string png = small_png();
  std::vector<vb::BarcodeHit> hits{{"4006381333931", "ean_13", 1, 2, 3, 4}};
  EXPECT_EQ(*session.store(PageKind::Color, 300, hits, jpeg), 1u);
  // 150.5 is exact in binary, so the equality check further down needs no tolerance.
  EXPECT_EQ(*session.store(PageKind::Gray, 150.5f, {}, jpeg), 2u);
  EXPECT_EQ(*session.store(PageKind::BlackWhite, 600, {}, png), 3u);
  // Colour and grey pages are JPEG files; black-and-white ones are PNG.
  const char* names[] = {"1.jpg", "2.jpg", "3.png"};
  for (std::uint32_t id = 1; id <= 3; ++id) {
    const fs::path expected = dir.path / names[id - 1];
    EXPECT_EQ(*session.page_file(id), expected);
    struct stat info{};
    ASSERT_EQ(::stat(expected.c_str(), &info), 0) << expected;
    // Owner read and write, with no access for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << expected;
    EXPECT_EQ(read_all(expected), id == 3 ? png : jpeg);
  }
  EXPECT_EQ(session.page_dpi(2), 150.5f);
  // An unknown id yields 300 dpi instead of an error.
  EXPECT_EQ(session.page_dpi(99), 300.0f);
  const auto access = session.access();
  ASSERT_NE(access.find(1), nullptr);
  EXPECT_EQ(access.find(1)->barcodes.size(), 1u);
  EXPECT_EQ(access.find(1)->barcodes[0].text, "4006381333931");
  EXPECT_EQ(access.find(3)->kind, PageKind::BlackWhite);
  EXPECT_EQ(access.find(0), nullptr);
  EXPECT_EQ(access.pages().size(), 3u);
}

TEST(Session, DiscardRemovesFilesAndKeepsCounting) {
  vb::test::TempDir dir;
  Session session(dir.path);
  vb::discard(session);  // nothing stored yet: nothing happens
  EXPECT_EQ(session.next_id(), 1u);
  const std::string jpeg = small_jpeg();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(session.store(PageKind::Color, 300, {}, jpeg));
  // A file already gone does not stop the others from being removed.
  fs::remove(dir.path / "2.jpg");
  vb::discard(session);
  EXPECT_TRUE(fs::is_empty(dir.path));
  for (std::uint32_t id = 1; id <= 3; ++id) EXPECT_EQ(session.page_file(id).error(), "err.page_missing");
  // Ids go on from 4 after three pages, so an old id still in use elsewhere cannot come to mean a
  // new page.
  EXPECT_EQ(*session.store(PageKind::Color, 300, {}, jpeg), 4u);
  EXPECT_TRUE(fs::exists(dir.path / "4.jpg"));
}

// The window's event loop must not freeze for the length of a save: discard
// marks the pages at once, and the save, which still sees them, deletes them
// as it lets the session go.
TEST(Session, DiscardDuringASaveDoesNotWaitAndTakesEffectWhenTheSaveEnds) {
  vb::test::TempDir dir;
  Session session(dir.path);
  const std::string jpeg = small_jpeg();
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(session.store(PageKind::Color, 300, {}, jpeg));
  std::promise<void> holding, release;
  std::thread save([&, done = release.get_future()] {
    const Session::Access access = session.access();
    holding.set_value();
    // Returns after the discard has had its chance to finish, so the checks below show that the
    // view still has its pages and files.
    done.wait();
    EXPECT_NE(access.find(1), nullptr);
    EXPECT_TRUE(fs::exists(dir.path / "2.jpg"));
  });
  holding.get_future().wait();
  // The launch policy matters: a deferred call would not start, and the timed wait would report it
  // as deferred.
  auto discarded = std::async(std::launch::async, [&] { vb::discard(session); });
  // The wait is bounded, so a discard that blocks fails the test instead of hanging it.
  const auto waited = discarded.wait_for(std::chrono::seconds(20));
  // Released and joined before the outcome is checked, so the thread can end even if the discard
  // did block.
  release.set_value();
  save.join();
  EXPECT_EQ(waited, std::future_status::ready) << "discard waited for the save";
  // The view ended with the thread, and letting it go removed the marked files.
  EXPECT_TRUE(fs::is_empty(dir.path));
  EXPECT_EQ(session.page_file(1).error(), "err.page_missing");
  EXPECT_EQ(*session.store(PageKind::Color, 300, {}, jpeg), 3u);
  EXPECT_TRUE(fs::exists(dir.path / "3.jpg"));
}

TEST(Session, MissingPagesAndVanishedFilesFailDifferently) {
  vb::test::TempDir dir;
  Session session(dir.path);
  ASSERT_TRUE(session.store(PageKind::Color, 300, {}, small_jpeg()));
  // One id that is never issued, one not issued yet, and one too large for a signed 32-bit
  // integer.
  for (const std::uint32_t id : {0u, 2u, 4000000000u}) {
    EXPECT_EQ(vb::render(session, id, {}, 400).error(), "err.page_missing");
    EXPECT_EQ(vb::ocr_source(session, id, {}, 4200).error(), "err.page_missing");
  }
  EXPECT_EQ(vb::load_page_image(vb::PageSource{}).error(), "err.page_missing");
  // A file deleted by hand is still a known page: the reader's text comes back.
  fs::remove(dir.path / "1.jpg");
  // The path comes from the record, so it is returned even when the file has gone.
  EXPECT_EQ(*session.page_file(1), dir.path / "1.jpg");
  const std::string gone = "No such file or directory (os error 2)";
  EXPECT_EQ(vb::render(session, 1, {}, 400).error(), gone);
  EXPECT_EQ(vb::ocr_source(session, 1, {}, 4200).error(), gone);
  EXPECT_EQ(vb::load_page_image(vb::PageSource(dir.path / "1.jpg")).error(), gone);
  // A file overwritten with garbage gives the decoder's text.
  std::ofstream(dir.path / "1.jpg") << "not a picture";
  const auto garbage = vb::render(session, 1, {}, 400);
  ASSERT_FALSE(garbage);
  // The decoder's wording is left open; it must be some text other than the one for an unknown
  // page.
  EXPECT_NE(garbage.error(), "err.page_missing");
  EXPECT_FALSE(garbage.error().empty());
}

TEST(Session, RefusesToWriteThroughALinkAndUsesUpTheId) {
  vb::test::TempDir dir;
  Session session(dir.path);
  const fs::path victim = dir.path / "victim.txt";
  std::ofstream(victim) << "keep me";
  // The link sits at the path where page 1 is about to be written.
  fs::create_symlink(victim, dir.path / "1.jpg");
  const auto refused = session.store(PageKind::Color, 300, {}, small_jpeg());
  ASSERT_FALSE(refused);
  // This is the system's error for opening a link when following links is forbidden.
  EXPECT_EQ(refused.error(), "Too many levels of symbolic links (os error 40)");
  EXPECT_EQ(read_all(victim), "keep me");
  EXPECT_EQ(session.page_file(1).error(), "err.page_missing");
  // Id 1 was spent on the refused write.
  EXPECT_EQ(*session.store(PageKind::Color, 300, {}, small_jpeg()), 2u);
}

TEST(Session, AFailedWriteLeavesNoEntry) {
  vb::test::TempDir dir;
  // The folder is never made: building the session succeeds, and the first store is what fails.
  Session session(dir.path / "gone");
  const auto failed = session.store(PageKind::Gray, 300, {}, small_jpeg());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "No such file or directory (os error 2)");
  // The id moves on although no page was recorded.
  EXPECT_EQ(session.next_id(), 2u);
  EXPECT_TRUE(session.access().pages().empty());
}

TEST(LoadPageImage, CopiesHeldImagesAndDecodesByExtension) {
  vb::test::TempDir dir;
  const vb::Image held = *vb::make_image(3, 2, vb::PixelFormat::grey8, 77);
  // A source can point to an image in memory, in which case no file is involved.
  EXPECT_EQ(vb::load_page_image(vb::PageSource(&held))->pixels, held.pixels);
  std::ofstream(dir.path / "5.png", std::ios::binary) << small_png();
  const auto png = vb::load_page_image(vb::PageSource(dir.path / "5.png"));
  ASSERT_TRUE(png) << png.error();
  EXPECT_EQ(png->format, vb::PixelFormat::grey8);
  // A PNG under a JPEG name is read as JPEG, as its name says, and fails.
  std::ofstream(dir.path / "6.jpg", std::ios::binary) << small_png();
  EXPECT_FALSE(vb::load_page_image(vb::PageSource(dir.path / "6.jpg")));
}

}  // namespace

namespace {

TEST(Session, RendersWhileScansStoreAndTheViewerDiscards) {
  vb::test::TempDir dir;
  Session session(dir.path);
  const std::string jpeg = small_jpeg();
  const std::uint32_t first = *session.store(PageKind::Color, 300, {}, jpeg);
  std::atomic<bool> stop = false;
  std::atomic<int> rendered = 0;
  std::vector<std::thread> viewers;
  // The viewers render one page in a loop while this thread adds pages and then discards them all,
  // so reads, writes and removal overlap.
  for (int t = 0; t < 3; ++t) {
    viewers.emplace_back([&] {
      while (!stop) {
        // Either a whole image or one of the two texts a vanished page gives.
        const auto url = vb::render(session, first, {90}, 64);
        if (url) ++rendered;
        else EXPECT_TRUE(url.error() == "err.page_missing" || url.error().ends_with("(os error 2)")) << url.error();
      }
    });
  }
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(session.store(PageKind::Gray, 300, {}, jpeg));
  while (rendered < 10) std::this_thread::yield();
  // At least ten renders have succeeded by now, so the discard meets viewers that are truly at
  // work.
  vb::discard(session);
  stop = true;
  for (std::thread& viewer : viewers) viewer.join();
  // One page and then fifty more take ids 1 to 51.
  EXPECT_EQ(session.next_id(), 52u);
  // Checked after the joins: a render in progress may still have held the session when the discard
  // was made, and its files go once it lets go.
  EXPECT_TRUE(fs::is_empty(dir.path));
}

}  // namespace
