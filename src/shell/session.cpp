#include "shell/session.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/io_error.hpp"
#include "core/read_file.hpp"
#include "imaging/codec.hpp"

namespace vb {
namespace {

// Pages are personal documents: the file is created for the user alone, and a
// symbolic link planted under the page's name is refused rather than followed.
Status write_page_file(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail(io_error_text(errno));
  int error = ::fchmod(fd, 0600) == 0 ? 0 : errno;
  std::size_t done = 0;
  while (error == 0 && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno != EINTR) error = errno;
      continue;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlink(path.c_str());
    return fail(io_error_text(error));
  }
  return {};
}

}  // namespace

// Holds the session's lock for one step, carrying out a pending discard
// before the step looks at the pages and after it lets them go.
class Session::Lock {
 public:
  explicit Lock(const Session& session) : session_(session), lock_(session.mutex_) { session_.drop_discarded(); }
  ~Lock() {
    session_.drop_discarded();
    lock_.unlock();
    session_.drop_discarded_later();
  }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  const Session& session_;
  std::unique_lock<std::mutex> lock_;
};

std::string page_file_name(std::uint32_t id, PageKind kind) {
  return std::to_string(id) + (kind == PageKind::BlackWhite ? ".png" : ".jpg");
}

Session::Session(std::filesystem::path dir) : dir_(std::move(dir)) {}

Result<std::uint32_t> Session::store(PageKind kind, float dpi, std::vector<BarcodeHit> barcodes,
                                     std::string_view encoded) {
  const Lock lock(*this);
  const std::uint32_t id = next_id_++;
  std::filesystem::path file = dir_ / page_file_name(id, kind);
  VB_TRY(write_page_file(file, encoded));
  pages_.insert_or_assign(id, StoredPage{std::move(file), std::move(barcodes), dpi, kind});
  return id;
}

Result<std::filesystem::path> Session::page_file(std::uint32_t id) const {
  const Lock lock(*this);
  const auto it = pages_.find(id);
  if (it == pages_.end()) return fail("err.page_missing");
  return it->second.file;
}

float Session::page_dpi(std::uint32_t id) const {
  const Lock lock(*this);
  const auto it = pages_.find(id);
  return it == pages_.end() ? 300.0f : it->second.dpi;
}

void Session::discard_pages() {
  // Every id given so far, including one whose page is being written now.
  discard_below_.store(next_id_.load());
  drop_discarded_later();
}

void Session::drop_discarded() const {
  const std::uint32_t below = discard_below_.load();
  if (below == dropped_below_) return;
  for (auto it = pages_.begin(); it != pages_.end();) {
    if (it->first < below) {
      ::unlink(it->second.file.c_str());
      it = pages_.erase(it);
    } else {
      ++it;
    }
  }
  dropped_below_ = below;
}

void Session::drop_discarded_later() const {
  // A holder that finds the lock taken leaves the work to the one that has it,
  // which looks again after letting it go.
  if (discard_below_.load() == dropped_below_) return;
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (lock.owns_lock()) drop_discarded();
}

std::uint32_t Session::next_id() const { return next_id_.load(); }

// The holder keeps seeing the pages of a discard that comes meanwhile: they
// go when it lets the lock go.
Session::Access::Access(const Session& session) : lock_(session.mutex_), session_(session) {
  session_.drop_discarded();
}

Session::Access::~Access() {
  lock_.unlock();
  session_.drop_discarded_later();
}

const StoredPage* Session::Access::find(std::uint32_t id) const {
  const auto it = session_.pages_.find(id);
  return it == session_.pages_.end() ? nullptr : &it->second;
}

Result<Image> load_page_image(const PageSource& source) {
  if (const auto* image = std::get_if<const Image*>(&source); image != nullptr && *image != nullptr) return **image;
  const auto* path = std::get_if<std::filesystem::path>(&source);
  if (path == nullptr) return fail("err.page_missing");
  const std::string bytes = VB_TRY(read_file(*path));
  const std::filesystem::path extension = path->extension();
  if (extension == ".jpg") return decode_jpeg(bytes);
  if (extension == ".png") return decode_png(bytes);
  return decode_image(bytes);
}

}  // namespace vb
