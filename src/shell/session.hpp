#pragma once
// The store of scanned pages: every kept page is written once as an image file
// into the page folder and known by its id from then on. One mutex guards the
// whole store; each access holds it for one short step.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/result.hpp"
#include "imaging/barcode_hit.hpp"
#include "imaging/image.hpp"
#include "imaging/page_kind.hpp"
#include "output/stored_page.hpp"

namespace vb {

// "N.jpg", or "N.png" for a bilevel page.
std::string page_file_name(std::uint32_t id, PageKind kind);

class Session {
 public:
  // The page folder exists already (start-up creates it, private to the user).
  explicit Session(std::filesystem::path dir);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Takes the next id (used up even when writing fails), writes the encoded
  // page as "<id>.jpg" or "<id>.png" (0600, never through a symbolic link)
  // and registers it. A failed write leaves no file and no entry.
  Result<std::uint32_t> store(PageKind kind, float dpi, std::vector<BarcodeHit> barcodes, std::string_view encoded);

  // A copy of the page's file path, or "err.page_missing".
  Result<std::filesystem::path> page_file(std::uint32_t id) const;
  // The page's resolution, or 300 for an unknown id.
  float page_dpi(std::uint32_t id) const;
  // Deletes every page file (failures ignored) and forgets every page; ids
  // keep counting from where they were. Never waits for the lock: the event
  // loop calls it, and a save may hold the lock for as long as it writes.
  // While a holder has the lock, the pages stored so far are only marked; the
  // holder keeps seeing them and deletes them as it lets the lock go.
  void discard_pages();

  // Holds the lock for as long as it lives, for the one holder that must see
  // the pages through a longer step (the save job groups and writes under it).
  class Access {
   public:
    const StoredPage* find(std::uint32_t id) const;
    const std::unordered_map<std::uint32_t, StoredPage>& pages() const { return session_.pages_; }
    const std::filesystem::path& dir() const { return session_.dir_; }

    ~Access();
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;

   private:
    friend class Session;
    explicit Access(const Session& session);
    std::unique_lock<std::mutex> lock_;
    const Session& session_;
  };
  Access access() const { return Access(*this); }

  const std::filesystem::path& dir() const { return dir_; }
  std::uint32_t next_id() const;

 private:
  class Lock;
  // Under the lock: deletes the pages a discard marked.
  void drop_discarded() const;
  // After the lock was let go: catches a discard that came while it was held.
  void drop_discarded_later() const;

  mutable std::mutex mutex_;
  const std::filesystem::path dir_;
  // Mutable: whichever holder sees a pending discard carries it out.
  mutable std::unordered_map<std::uint32_t, StoredPage> pages_;
  // Changed under the lock, read without it by discard_pages.
  std::atomic<std::uint32_t> next_id_ = 1;
  // Pages below this id are discarded (marked without the lock) ...
  mutable std::atomic<std::uint32_t> discard_below_ = 0;
  // ... and those below this one are gone already (under the lock).
  mutable std::atomic<std::uint32_t> dropped_below_ = 0;
};

// Where the image of a page comes from when it is loaded for output: an image
// already in memory (copied), a stored file (decoded by its extension), or
// nothing because the id was not in the Session.
using PageSource = std::variant<std::monostate, const Image*, std::filesystem::path>;

// The decoded page, "err.page_missing" for no source, or the reader's or
// decoder's error text.
Result<Image> load_page_image(const PageSource& source);

}  // namespace vb
