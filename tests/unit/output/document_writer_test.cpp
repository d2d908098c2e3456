/*
 * Runs the document writer on real files and checks the names, order and bytes of what it leaves
 * on disk. A test sets up the profile and context in a SaveRun, stores encoded pages, groups their
 * ids into documents and then calls write, which looks the pages up by id. Pages that need no
 * change are expected to keep their stored bytes, so many checks compare an output with its stored
 * file. Some PDF and JPEG checks need exiftool, pdfimages, pdftotext, qpdf and zlib-flate on the
 * command path.
 */
#include "output/document_writer.hpp"
#include "output/file_names.hpp"

#include <gtest/gtest.h>

#include <map>

#include "imaging/codec.hpp"
#include "pdf_test_tools.hpp"
#include "settings/profile_choices.hpp"
#include "support/temp_folder.hpp"

namespace fs = std::filesystem;
using namespace vb::testing;

namespace {

// A session of stored pages in a temporary folder, and the simple naming
// rule of a run without collisions on disk.
struct SaveRun {
  // Stored pages live apart from the output, so a listing of out shows nothing but what the writer
  // left there.
  TempFolder store;
  TempFolder out;
  // The lookup in write hands out pointers into this map; a std::map keeps its elements in place
  // when others are added, so they stay valid.
  std::map<std::uint32_t, vb::StoredPage> pages;
  vb::Profile profile;
  vb::SaveContext context;
  vb::OutputNaming naming;

  // Both naming callbacks capture this, so a SaveRun must stay where it was constructed; in a copy
  // they would still use the first object. They read the context when called, so later changes to
  // the folder or base name take effect.
  SaveRun() {
    context.folder = out.path;
    context.base_name = "Scan";
    // 3600 is the offset from UTC in seconds, which the sidecar test expects to see as +01:00.
    context.save_time = {2025, 3, 14, 9, 26, 53, 3600, ""};
    context.pdf_options.time = context.save_time;
    naming.document_name = [this](const vb::DocumentGroup&, std::size_t k, std::size_t count) {
      // A single document keeps the plain base name. Otherwise k counts from 1 and is padded to
      // three digits, as in Scan_002.
      if (count == 1) return context.base_name;
      char number[16];
      std::snprintf(number, sizeof number, "_%03zu", k);
      return context.base_name + number;
    };
    // Compares with the paths written in this run only and never looks at the disk. A repeated
    // name gets " (2)", then " (3)" and so on.
    naming.resolve = [this](const std::vector<fs::path>& written, std::string_view name, std::string_view ext) {
      fs::path path = context.folder / (std::string(name) + "." + std::string(ext));
      for (int n = 2; std::find(written.begin(), written.end(), path) != written.end(); ++n)
        path = context.folder / (std::string(name) + " (" + std::to_string(n) + ")." + std::string(ext));
      return path;
    };
  }

  // Saves the image the way a session would hold it, black-and-white pages as PNG and the others
  // as JPEG of quality 85, and records it under the next id. Ids count up from 1.
  std::uint32_t store_page(const vb::Image& image, vb::PageKind kind, float dpi = 300,
                           std::vector<vb::BarcodeHit> barcodes = {}) {
    const auto id = static_cast<std::uint32_t>(pages.size() + 1);
    const bool bilevel = kind == vb::PageKind::BlackWhite;
    const std::string bytes = bilevel ? *vb::encode_png(image) : *vb::encode_jpeg(image, 85, false, dpi);
    const fs::path file = write_bytes(store.path / (std::to_string(id) + (bilevel ? ".png" : ".jpg")), bytes);
    pages[id] = {file, std::move(barcodes), dpi, kind};
    return id;
  }

  vb::Result<std::vector<fs::path>> write(const std::vector<vb::DocumentGroup>& documents) {
    // An unknown id yields a null pointer, which the writer reports as err.page_missing.
    return vb::write_documents(documents, profile, context,
                               [this](std::uint32_t id) -> const vb::StoredPage* {
                                 const auto found = pages.find(id);
                                 return found == pages.end() ? nullptr : &found->second;
                               },
                               naming);
  }

  std::vector<std::string> names(const std::vector<fs::path>& paths) const {
    std::vector<std::string> out;
    for (const fs::path& path : paths) out.push_back(path.filename().string());
    return out;
  }
};

// The pages carry no edit and no recognised words; a test adds those to the returned document.
vb::DocumentGroup document_of(std::initializer_list<std::uint32_t> ids) {
  vb::DocumentGroup document;
  for (std::uint32_t id : ids) document.pages.push_back({id, {}, std::nullopt});
  return document;
}

// The samples are grey8 but hold only 0 and 255. Every fourth row is black in its left half, so
// the image has both levels and is not symmetric.
vb::Image bilevel_image(std::uint32_t w, std::uint32_t h) {
  vb::Image image = *vb::make_image(w, h, vb::PixelFormat::grey8, 255);
  for (std::uint32_t y = 0; y < h; y += 4) std::fill_n(image.row(y), w / 2, 0);
  return image;
}

TEST(DocumentWriter, JpegOutputCopiesUnchangedPagesAndEncodesEditedOnes) {
  SaveRun run;
  run.profile.file_type = "jpeg";
  // Quality and chroma apply only where a page is encoded again. The first page must match its
  // stored file of quality 85 in spite of the 5 set here.
  run.profile.quality = 5;
  run.profile.chroma = "444";
  const auto plain = run.store_page(test_page(200, 300, vb::PixelFormat::rgb8), vb::PageKind::Color);
  // 299.6 dpi must appear as 300 in the resolution tags checked below.
  const auto turned = run.store_page(test_page(200, 300, vb::PixelFormat::rgb8), vb::PageKind::Color, 299.6f);
  const auto bilevel = run.store_page(bilevel_image(64, 48), vb::PageKind::BlackWhite);
  vb::DocumentGroup document = document_of({plain, turned, bilevel});
  document.pages[0].edit.rot = 360;  // a full turn is no edit
  document.pages[1].edit.rot = 90;
  const auto written = run.write({document});
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(run.names(*written), (std::vector<std::string>{"Scan_1.jpg", "Scan_2.jpg", "Scan_3.jpg"}));
  EXPECT_TRUE(read_bytes((*written)[0]) == read_bytes(run.pages[plain].file));

  const auto exif = run_command("exiftool -s -XResolution -YResolution -YCbCrSubSampling -ImageWidth -ImageHeight " +
                                quoted((*written)[1]));
  EXPECT_NE(exif.text.find("XResolution                     : 300"), std::string::npos) << exif.text;
  EXPECT_NE(exif.text.find("YCbCr4:4:4 (1 1)"), std::string::npos) << exif.text;
  // The quarter turn swaps the sides, so the new width is the old height of 300.
  EXPECT_NE(exif.text.find("ImageWidth                      : 300"), std::string::npos) << exif.text;
  // The black-and-white page (stored as PNG) is encoded, never copied.
  const std::string third = read_bytes((*written)[2]);
  // FF D8 FF is how a JPEG stream begins.
  EXPECT_TRUE(third.starts_with("\xFF\xD8\xFF"));
  EXPECT_EQ(vb::decode_image(third)->format, vb::PixelFormat::grey8);
}

TEST(DocumentWriter, PdfEmbedsStoredBytesAndJoinsDuplexSides) {
  SaveRun run;
  run.profile.file_type = "pdf_ocr";
  // Joined sides count as one page, and each page goes to its own file: five stored pages become
  // the pairs 1 + 2 and 3 + 4 and a single fifth, hence three PDFs.
  run.profile.merge_duplex = true;
  run.profile.separate_pages = true;
  std::vector<std::uint32_t> ids;
  for (int i = 0; i < 4; ++i) ids.push_back(run.store_page(bilevel_image(80, 100), vb::PageKind::BlackWhite, 200));
  ids.push_back(run.store_page(test_page(120, 100, vb::PixelFormat::grey8), vb::PageKind::Gray, 200));
  vb::DocumentGroup document = document_of({ids[0], ids[1], ids[2], ids[3], ids[4]});
  // The words were measured on a 40x50 image while the page is 80x100, so x = 5 stands for pixel
  // 10.
  document.pages[1].ocr = vb::PageOcr{40, 50, {{"Rückseite", 5, 5, 30, 10}}};
  const auto written = run.write({document});
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(run.names(*written), (std::vector<std::string>{"Scan_1.pdf", "Scan_2.pdf", "Scan_3.pdf"}));

  // Two bilevel sides joined are a grey page, not a 1-bit one.
  const auto joined = run_command("pdfimages -list " + quoted((*written)[0]));
  // The joined width is 80 + 80 = 160, with one component of 8 bits.
  EXPECT_NE(joined.text.find("160   100  gray    1   8"), std::string::npos) << joined.text;
  // The back's words moved right by the front's width, scaled from 40x50 to 80x100.
  const auto text = run_command("pdftotext -bbox " + quoted((*written)[0]) + " -");
  EXPECT_NE(text.text.find("Rückseite"), std::string::npos) << text.text;
  // PDF units are 1/72 inch: 90 × 72 / 200 = 32.4.
  EXPECT_NE(text.text.find("xMin=\"32.400000\""), std::string::npos) << text.text;  // (80 + 10) px at 200 dpi
  // The odd last page stays alone, its stored JPEG embedded unchanged.
  const fs::path image = run.out.path / "image.bin";
  const std::string pdf = read_bytes((*written)[2]);
  // The JPEG may sit inside a second, deflated layer. In that case it has to be inflated before
  // the comparison with the stored file.
  const bool flate = pdf.find("[/FlateDecode /DCTDecode]") != std::string::npos;
  // The page image is expected as object 4, so a change in the writer's object order has to be
  // followed here.
  run_command("qpdf --show-object=4 --raw-stream-data " + quoted((*written)[2]) +
              (flate ? " | zlib-flate -uncompress > " : " > ") + quoted(image));
  EXPECT_TRUE(read_bytes(image) == read_bytes(run.pages[ids[4]].file));
  EXPECT_NE(pdf.find("/ColorSpace /DeviceGray"), std::string::npos);
}

// Fronts and backs alternate over the whole run, not within a document. The fourth page is the
// first of the second document and still counts as a back; counting anew for each document would
// stamp the fifth page instead.
TEST(DocumentWriter, StampsRunAcrossDocuments) {
  SaveRun run;
  run.profile.file_type = "jpeg";
  run.profile.sides = "long";
  vb::StampOptions stamp;
  stamp.text = "X";
  stamp.sides = "back";
  run.profile.stamp = stamp;
  std::vector<std::uint32_t> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(run.store_page(test_page(100, 100, vb::PixelFormat::rgb8), vb::PageKind::Color));
  const auto written = run.write({document_of({ids[0], ids[1], ids[2]}), document_of({ids[3], ids[4]})});
  ASSERT_TRUE(written) << written.error();
  ASSERT_EQ(written->size(), 5u);
  // Pages 2 and 4 of the run carry the stamp (re-encoded); the others are the stored files.
  const bool stamped[] = {false, true, false, true, false};
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_EQ(read_bytes((*written)[i]) != read_bytes(run.pages[ids[i]].file), stamped[i]) << i;
  // The first number is the document, the second the page inside it.
  EXPECT_EQ(run.names(*written)[3], "Scan_002_1.jpg");

  // An unknown colour fails the run as soon as a page has a stamp to draw, here the second one.
  run.profile.stamp->color = "blue";
  EXPECT_EQ(run.write({document_of({ids[0], ids[1]})}).error(), "err.stamp_color");
  // With nothing to draw the colour is never looked at: the pages stay as stored.
  run.profile.stamp->date = false;
  for (const char* blank : {"", "  "}) {
    run.profile.stamp->text = blank;
    const auto unstamped = run.write({document_of({ids[0], ids[1]})});
    ASSERT_TRUE(unstamped) << unstamped.error();
    for (std::size_t i = 0; i < 2; ++i) EXPECT_TRUE(read_bytes((*unstamped)[i]) == read_bytes(run.pages[ids[i]].file));
  }
}

TEST(DocumentWriter, SidecarsFollowTheirFilesAndFailuresStopTheRun) {
  SaveRun run;
  run.profile.xml_sidecar = true;
  run.profile.xml_fields = {{"Abteilung", "Einkauf"}};
  const vb::BarcodeHit hit{"INV-1", "qr_code", 1, 2, 3, 4};
  // 150.5 dpi is rounded up to the 151 expected in the sidecar.
  const auto a = run.store_page(test_page(100, 100, vb::PixelFormat::rgb8), vb::PageKind::Color, 150.5f, {hit});
  const auto b = run.store_page(test_page(100, 100, vb::PixelFormat::rgb8), vb::PageKind::Color);
  const auto written = run.write({document_of({a}), document_of({b})});
  ASSERT_TRUE(written) << written.error();
  // Each sidecar comes directly after its document in the returned list and shares its name.
  EXPECT_EQ(run.names(*written),
            (std::vector<std::string>{"Scan_001.pdf", "Scan_001.xml", "Scan_002.pdf", "Scan_002.xml"}));
  const std::string sidecar = read_bytes((*written)[1]);
  EXPECT_NE(sidecar.find("<date>2025-03-14T09:26:53+01:00</date>"), std::string::npos) << sidecar;
  EXPECT_NE(sidecar.find("<resolution>151</resolution>"), std::string::npos);
  EXPECT_NE(sidecar.find("<barcode page=\"1\" format=\"qr_code\">INV-1</barcode>"), std::string::npos);

  // A missing page in the second document: the first stays, nothing else appears.
  for (const auto& entry : fs::directory_iterator(run.out.path)) fs::remove(entry.path());
  // Page b exists and comes before the missing 99, so a half-written second document would show up
  // in the listing.
  const auto failed = run.write({document_of({a}), document_of({b, 99})});
  EXPECT_EQ(failed.error(), "err.page_missing");
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(run.out.path)) left.push_back(entry.path().filename().string());
  // Directory iteration has no defined order.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"Scan_001.pdf", "Scan_001.xml"}));

  // A stored file that vanished fails with the system's text.
  fs::remove(run.pages[b].file);
  // Error 2 is the system's code for a file that does not exist.
  EXPECT_NE(run.write({document_of({b})}).error().find("(os error 2)"), std::string::npos);
}

TEST(DocumentWriter, PdfFailuresLeaveNoFileUnderTheFinalName) {
  SaveRun run;
  vb::Security security;
  security.user_password = "ä";
  run.context.pdf_options.security = security;
  const auto a = run.store_page(test_page(50, 50, vb::PixelFormat::rgb8), vb::PageKind::Color);
  EXPECT_EQ(run.write({document_of({a})}).error(), "err.pdf_password_chars");
  // The folder must be entirely empty, so a leftover temporary file would fail the test too.
  EXPECT_TRUE(fs::is_empty(run.out.path));
}

// Another process saving the same name picks the same free name; whichever
// commits second must move on instead of replacing the first one's file.
TEST(DocumentWriter, ANameTakenBetweenTheChoiceAndTheCommitIsNotReplaced) {
  struct Case {
    const char* on_exists;
    const char* file_type;
    const char* ours;  // the name the run ends up writing
    bool theirs_kept;
  };
  const Case cases[] = {
      {"counter", "pdf", "Scan (2).pdf", true},
      {"rename", "tiff", "Scan (2).tif", true},
      {"rename", "jpg", "Scan (2).jpg", true},
      {"timestamp", "png", "Scan_092653.png", true},
      {"overwrite", "pdf", "Scan.pdf", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.on_exists) + " " + c.file_type);
    SaveRun run;
    run.profile.on_exists = c.on_exists;
    run.profile.file_type = c.file_type;
    // The time text equals the save time in SaveRun, 09:26:53, and gives the suffix in
    // Scan_092653.png.
    const vb::CollisionContext collisions{run.out.path, c.on_exists, "092653"};
    std::optional<fs::path> theirs;
    // Replaces the simple rule with the real collision rule and plays the other process as well.
    // The first call picks a name and at once creates a file under it, so the commit finds the
    // name taken. The writer then has to ask again, and that call sees the file on disk and moves
    // on, from Scan.pdf to Scan (2).pdf for instance.
    run.naming.resolve = [&](const std::vector<fs::path>& written, std::string_view name, std::string_view ext) {
      fs::path chosen = vb::resolve_name_collision(written, collisions, name, ext);
      // The rival file is planted once; doing it on each call would take every new choice away
      // again.
      if (!theirs) {
        // The other process, a moment later, commits under the same choice.
        theirs = chosen;
        write_bytes(chosen, "theirs");
      }
      return chosen;
    };
    const auto a = run.store_page(test_page(40, 30, vb::PixelFormat::rgb8), vb::PageKind::Color);
    const auto written = run.write({document_of({a})});
    ASSERT_TRUE(written) << written.error();
    // The name that was given up must not appear among the written paths.
    ASSERT_EQ(written->size(), 1u);
    EXPECT_EQ((*written)[0].filename(), c.ours);
    // Only the overwrite rule may replace the rival's content.
    EXPECT_EQ(read_bytes(*theirs) == "theirs", c.theirs_kept);
  }
}

TEST(DocumentWriter, TextTypesNeverLoadUneditedPages) {
  SaveRun run;
  run.profile.file_type = "txt";
  run.profile.stamp = vb::StampOptions{};
  // The record is entered directly because store_page would create the file. Any attempt to load
  // the page, even for the stamp set above, would fail the run.
  run.pages[7] = {run.store.path / "gone.jpg", {}, 300, vb::PageKind::Color};  // no such file
  vb::DocumentGroup document = document_of({7});
  document.pages[0].ocr = vb::PageOcr{100, 100, {{"eins", 0, 0, 10, 10}, {"zwei", 20, 0, 10, 10}}};
  const auto written = run.write({document});
  ASSERT_TRUE(written) << written.error();
  // Both words have the same y and height, so they form one line, joined by a space.
  EXPECT_EQ(read_bytes(written->front()), "eins zwei\n");
}

// The front is 100x200 and the back 80x100, so the joined page is 180 wide and as high as the
// taller side. Front words scale by 100 / 50 = 2. Back words move right by the front's width, 100
// + 10 = 110, and their y scales by 100 / 200, taking 100 to 50.
TEST(DocumentWriter, MergeDuplexWords) {
  const std::vector<vb::PageOcr> front{{50, 100, {{"a", 10, 10, 5, 5}}}};
  const std::vector<vb::PageOcr> back{{0, 200, {{"b", 10, 100, 5, 10}}}};
  const auto merged = vb::merge_duplex_words(front, back, 100, 200, 80, 100);
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[0].width, 180);
  EXPECT_EQ(merged[0].height, 200);
  EXPECT_EQ(merged[0].words[0].x, 20);
  EXPECT_EQ(merged[0].words[0].h, 10);
  EXPECT_EQ(merged[1].words[0].x, 110);  // width 0 keeps the x scale 1
  EXPECT_EQ(merged[1].words[0].y, 50);
  EXPECT_EQ(vb::file_type_named("pdf_ocr").extension, "pdf");
  // A type the table does not know falls back to JPEG.
  EXPECT_EQ(vb::file_type_named("gif").extension, "jpg");
  EXPECT_EQ(vb::file_type_named("tiff").extension, "tif");
}

}  // namespace

namespace {

// The same run written with pages prepared one after the other and on
// several threads: every file must come out byte for byte the same.
TEST(DocumentWriter, ThreadCountNeverChangesTheBytes) {
  struct Case {
    const char* file_type;
    const char* tiff_compression;
    bool protect;
    bool pdfa;
    bool stamp = false;   // every page drawn on, on whichever thread prepares it
    bool duplex = false;  // sides joined when the pair is loaded
  };
  const Case cases[] = {
      {"pdf_ocr", "lzw", true, false},    {"pdf_ocr", "lzw", false, true},  {"pdf", "lzw", false, false, true},
      {"tiff", "lzw", false, false},      {"tiff", "deflate", false, false, true}, {"jpeg", "lzw", false, false},
      {"jpeg", "lzw", false, false, true}, {"png", "lzw", false, false},    {"bmp", "lzw", false, false},
      {"pdf_ocr", "lzw", false, false, false, true}, {"tiff", "lzw", false, false, true, true},
      {"png", "lzw", false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file_type) + " " + c.tiff_compression + (c.protect ? " protected" : "") +
                 (c.pdfa ? " pdfa" : "") + (c.stamp ? " stamped" : "") + (c.duplex ? " duplex" : ""));
    std::vector<std::vector<std::string>> outputs;
    // The single-threaded run comes first and is the reference for the other two.
    for (std::size_t threads : {1u, 4u, 0u}) {
      // A fresh run for each thread count gives an empty output folder, so collisions cannot
      // change the names.
      SaveRun run;
      run.profile.file_type = c.file_type;
      run.profile.tiff_compression = c.tiff_compression;
      run.context.threads = threads;
      run.profile.merge_duplex = c.duplex;
      if (c.stamp) {
        run.profile.stamp = vb::StampOptions{};
        run.profile.stamp->text = "Eingang";
        run.profile.stamp->counter = true;
        run.profile.stamp->size = 6;
      }
      // A fixed id keeps this field of the PDF equal in all runs, as the fixed save time does for
      // dates.
      run.context.pdf_options.file_id = std::array<std::uint8_t, 16>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
      if (c.protect) run.context.pdf_options.security = vb::Security{"u", "o", true, "none", false, "aes128"};
      run.context.pdf_options.pdfa = c.pdfa;
      std::vector<std::uint32_t> ids;
      // Kinds and widths vary from page to page, so pages finished out of order would change the
      // output. Seven is odd, which leaves the last page without a partner in the duplex cases.
      for (std::uint32_t i = 0; i < 7; ++i) {
        const vb::PageKind kind = i == 3 ? vb::PageKind::BlackWhite : i == 5 ? vb::PageKind::Gray : vb::PageKind::Color;
        const vb::PixelFormat format = kind == vb::PageKind::Color ? vb::PixelFormat::rgb8 : vb::PixelFormat::grey8;
        ids.push_back(run.store_page(kind == vb::PageKind::BlackWhite ? bilevel_image(120, 160)
                                                                      : test_page(120 + 8 * i, 160, format),
                                     kind, 150));
      }
      vb::DocumentGroup document;
      for (std::uint32_t id : ids) document.pages.push_back({id, {}, std::nullopt});
      document.pages[1].edit.rot = 90;  // decoded, turned and encoded again; the others keep their bytes
      // The words were measured at a width of 128, but this page is 120 + 8 × 4 = 152 wide, so
      // their positions need scaling.
      document.pages[4].ocr = vb::PageOcr{128, 160, {{"Rechnung", 10, 10, 50, 12}, {"4711", 70, 10, 30, 12}}};
      const auto written = run.write({document});
      ASSERT_TRUE(written) << written.error();
      std::vector<std::string> files;
      // The name is stored with the bytes, so a different name or order fails as well.
      for (const fs::path& path : *written) files.push_back(path.filename().string() + ":" + read_bytes(path));
      outputs.push_back(std::move(files));
    }
    // Without this check, three runs that wrote nothing would compare equal.
    ASSERT_FALSE(outputs[0].empty());
    EXPECT_TRUE(outputs[1] == outputs[0]);
    EXPECT_TRUE(outputs[2] == outputs[0]);
  }
}

}  // namespace
