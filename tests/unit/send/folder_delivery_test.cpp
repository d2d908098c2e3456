/*
 * Checks copying finished files into a folder, with real files in a temporary folder. The cases
 * cover what happens when the name is taken, when source and target are the same file, when
 * several saves run at once and when the folder cannot be used. The last test goes through the
 * general send function and shows that an empty file list succeeds for the destinations tried,
 * whatever their settings.
 */
#include "send/folder_delivery.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <thread>

#include "support/temp_folder.hpp"

namespace fs = std::filesystem;

namespace {

using vb::Folder;
using vb::OnExists;
using vb::testing::TempFolder;

// A file that cannot be opened reads as empty text, so a missing copy fails the comparison.
std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

fs::path write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  // The unnamed stream is closed at the end of this statement, so the text is on file before the
  // path is returned.
  std::ofstream(file, std::ios::binary) << text;
  return file;
}

TEST(FolderDelivery, RenameTakesTheNextFreeNameAndLeavesOthersAlone) {
  TempFolder temp;
  const fs::path scan = write(temp.path / "out" / "scan.pdf", "new scan");
  const fs::path dest = temp.path / "dest";
  write(dest / "scan.pdf", "first");
  // With "scan.pdf" and "scan_2.pdf" taken, the search has to go on to "scan_3.pdf".
  write(dest / "scan_2.pdf", "second");
  const auto items = vb::deliver_to_folder({dest.string(), OnExists::rename}, {scan});
  ASSERT_TRUE(items) << items.error();
  ASSERT_EQ(items->size(), 1u);
  EXPECT_EQ((*items)[0], (vb::DeliveredItem{scan.string(), (dest / "scan_3.pdf").string(), std::nullopt}));
  EXPECT_EQ(contents(dest / "scan_3.pdf"), "new scan");
  EXPECT_EQ(contents(dest / "scan.pdf"), "first");
  EXPECT_EQ(contents(dest / "scan_2.pdf"), "second");

  // "overwrite" replaces, and a copy beside itself under "rename" gets "_2".
  ASSERT_TRUE(vb::deliver_to_folder({dest.string(), OnExists::overwrite}, {scan}));
  EXPECT_EQ(contents(dest / "scan.pdf"), "new scan");
  // The target folder is the one the scan lies in, so its own name counts as taken.
  const auto beside = vb::deliver_to_folder({(temp.path / "out").string(), OnExists::rename}, {scan});
  ASSERT_TRUE(beside);
  EXPECT_EQ((*beside)[0].target, (temp.path / "out" / "scan_2.pdf").string());
}

// Opening the target for writing would empty the source if both are one file. The copy must notice
// this by the file's identity, since the paths can differ.
TEST(FolderDelivery, OverwritingTheFileWithItselfKeepsIt) {
  TempFolder temp;
  const fs::path out = temp.path / "out";
  const fs::path scan = write(out / "scan.pdf", std::string(100000, 'p'));
  fs::create_directory_symlink(out, temp.path / "link");
  // The save folder itself, another spelling of it, a link to it.
  for (const fs::path& folder : {out, out / "." / "", temp.path / "link"}) {
    const auto items = vb::deliver_to_folder({folder.string(), OnExists::overwrite}, {scan});
    ASSERT_TRUE(items) << folder << ": " << items.error();
    // The target is reported in the spelling of the given folder, not with the link resolved.
    EXPECT_EQ((*items)[0].target, (folder / "scan.pdf").string());
    EXPECT_EQ(contents(scan), std::string(100000, 'p')) << folder;
  }
}

// A check that follows links, such as fs::exists, would call this name free. Writing to it would
// then create "elsewhere.pdf" outside the chosen folder.
TEST(FolderDelivery, ADanglingLinkCountsAsTakenAndIsNotWrittenThrough) {
  TempFolder temp;
  const fs::path scan = write(temp.path / "out" / "scan.pdf", "scan");
  const fs::path dest = temp.path / "dest";
  fs::create_directories(dest);
  fs::create_symlink(temp.path / "elsewhere.pdf", dest / "scan.pdf");
  const auto items = vb::deliver_to_folder({dest.string(), OnExists::rename}, {scan});
  ASSERT_TRUE(items) << items.error();
  EXPECT_EQ((*items)[0].target, (dest / "scan_2.pdf").string());
  EXPECT_FALSE(fs::exists(temp.path / "elsewhere.pdf"));
}

// Looking for a free name and then creating it leaves a gap in which another save can take the
// same name. Finding and claiming must therefore be one step.
TEST(FolderDelivery, ConcurrentSavesNeverShareAName) {
  TempFolder temp;
  const fs::path dest = temp.path / "dest";
  constexpr int saves = 8;
  std::vector<fs::path> scans;
  // Each scan has the same name but its own letter, so a mixed or overwritten copy shows in the
  // contents.
  for (int i = 0; i < saves; ++i) scans.push_back(write(temp.path / std::to_string(i) / "scan.pdf", std::string(50000, char('a' + i))));
  std::vector<vb::Delivered> results(saves);
  std::vector<std::thread> threads;
  for (int i = 0; i < saves; ++i) {
    // The results were sized beforehand and each thread writes only its own element, so no lock is
    // needed.
    threads.emplace_back([&, i] { results[i] = vb::deliver_to_folder({dest.string(), OnExists::rename}, {scans[i]}); });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<std::string> targets;
  for (int i = 0; i < saves; ++i) {
    ASSERT_TRUE(results[i]) << results[i].error();
    const std::string target = (*results[i])[0].target;
    targets.insert(target);
    EXPECT_EQ(contents(target), std::string(50000, char('a' + i))) << target;
  }
  // The set drops duplicates, so eight entries mean eight different names.
  EXPECT_EQ(targets.size(), std::size_t(saves));
}

TEST(FolderDelivery, PathRulesAndFailures) {
  TempFolder temp;
  const fs::path scan = write(temp.path / "out" / "scan.pdf", "scan");
  // The last entry is a tab and a UTF-8 no-break space, so blank covers more than ASCII spaces.
  for (const char* blank : {"", "   ", "\t\xC2\xA0"}) {
    const auto refused = vb::deliver_to_folder({blank, OnExists::rename}, {scan});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "err.dest_config:path");
  }
  // Tested trimmed, used as written: the trailing blank names the folder.
  const std::string trailing = (temp.path / "new ").string();
  ASSERT_TRUE(vb::deliver_to_folder({trailing, OnExists::rename}, {scan}));
  EXPECT_TRUE(fs::exists(temp.path / "new " / "scan.pdf"));

  write(temp.path / "plain", "a file, not a folder");
  // "plain" is a file, so no folder can be created below it.
  const auto blocked = vb::deliver_to_folder({(temp.path / "plain" / "sub").string(), OnExists::rename}, {scan});
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().starts_with("err.dest_file:Not a directory (os error 20)")) << blocked.error();
  // A failing file ends the delivery with no items, though the first went.
  const auto missing = vb::deliver_to_folder({(temp.path / "d2").string(), OnExists::rename}, {scan, temp.path / "gone.pdf"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "err.dest_file:No such file or directory (os error 2)");
  EXPECT_TRUE(fs::exists(temp.path / "d2" / "scan.pdf"));
  EXPECT_FALSE(fs::exists(temp.path / "d2" / "gone.pdf"));
}

TEST(SendToDestination, AnEmptyListChecksAndStartsNothing) {
  TempFolder temp;
  const vb::DeliveryContext context{{temp.path, temp.path}, "2024-03-07"};
  // The first entry has an empty path, which is refused as soon as there is a file to send. Here
  // it has to succeed, because with no files the settings are not looked at.
  const vb::Destination destinations[] = {vb::Folder{"", OnExists::rename},
                                          vb::Folder{(temp.path / "never").string(), OnExists::rename},
                                          vb::Program{"", {}, true},
                                          vb::Program{(temp.path / "none").string(), {}, true},
                                          vb::Printer{"nosuch", 1},
                                          vb::Mail{},
                                          vb::WebDav{}};
  for (const vb::Destination& destination : destinations) {
    const auto items = vb::send_to_destination(destination, {}, context);
    ASSERT_TRUE(items) << vb::destination_type(destination) << ": " << items.error();
    EXPECT_TRUE(items->empty());
  }
  // The folder of the second destination must not be created either.
  EXPECT_FALSE(fs::exists(temp.path / "never"));
}

}  // namespace
