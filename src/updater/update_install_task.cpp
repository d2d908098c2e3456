/*
 * Fetches the newer release, stores its file, checks the file's digest and only then passes its
 * path to the installer. The body goes to disk chunk by chunk through write_all, and file_sha256
 * reads the stored file back, so the comparison covers what was really written. That comparison
 * has to stay between download and install_update.
 */
#include "updater/update_install_task.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "core/io_error.hpp"
#include "updater/install_update.hpp"
#include "updater/release_check.hpp"

namespace vb {

namespace fs = std::filesystem;

namespace {

// Call it directly after the failing call, since a later one may overwrite errno.
std::error_code last_error() { return {errno, std::generic_category()}; }

// Owns one descriptor, closed on every early return; a negative number means none. Copying is
// barred because two owners would close the same number twice.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes now, so a failure of the last write-back is seen.
  bool close() {
    // Cleared before closing, so the destructor can't close a number that may already belong to
    // another file.
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// write may take fewer bytes than offered: if 4 of 10 go out, the loop offers the other 6. An
// empty piece succeeds without a call.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::string hex_lower(const unsigned char* bytes, std::size_t size) {
  constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    // High half first, keeping leading zeros: 0x05 gives "05", 0xaf gives "af".
    text.push_back(digits[bytes[i] >> 4]);
    text.push_back(digits[bytes[i] & 0x0f]);
  }
  return text;
}

}  // namespace

fs::path update_download_folder(const fs::path& app_local_data) {
  return app_local_data / std::string(download_folder_name);
}

Status download_to_file(const http::Client& client, const std::string& url, const fs::path& file,
                        std::optional<std::uint64_t> size) {
  FileDescriptor out(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (out.get() < 0) return fail(install_error(last_error()));
  std::uint64_t received = 0;
  bool oversized = false;
  const auto got = update_get(client, url, [&](std::string_view chunk) {
    // Counted before writing, so the chunk that crosses the limit never reaches the file: with a
    // size of 100 and 90 received, 20 more make 110 and stop the transfer. Exactly 100 passes.
    received += chunk.size();
    // A server that sends more than its record announced is not sending that
    // release file: stop before it fills the disk.
    if (size && received > *size) {
      oversized = true;
      return false;
    }
    return write_all(out.get(), chunk);
  });
  // Tested before got, so the error names the size instead of the broken-off transfer.
  if (oversized) {
    std::error_code ignored;
    fs::remove(file, ignored);
    const http::Error error{.kind = http::Error::Kind::body,
                            .url = url,
                            .cause = "larger than the " + std::to_string(*size) + " bytes the release record gives"};
    return fail("err.update_net:" + update_net_error(error));
  }
  if (!got) return fail(got.error());
  if (!out.close()) return fail("err.update_net:" + io_error_text(errno));
  return {};
}

Result<std::string> file_sha256(const fs::path& file) {
  // In chunks: a release file may be large, and its digest needs no more
  // than one buffer of it at a time.
  FileDescriptor in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return fail(install_error(last_error()));
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
    return fail("err.update_install:SHA-256 is not available");
  }
  std::vector<char> buffer(digest_chunk_bytes);
  for (;;) {
    const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(install_error(last_error()));
    if (got == 0) break;
    EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(got));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context.get(), digest, &length);
  // length is 32 for SHA-256, less than the buffer holds, giving 64 characters.
  return hex_lower(digest, length);
}

Status update_install_task(const fs::path& download_folder, const UpdateConfig& config, InstallKind kind) {
  const http::Client client = VB_TRY(update_http_client(config));
  const std::optional<UpdateInfo> release = VB_TRY(fetch_latest_release(client, config, kind, config.own_version));
  // The check itself worked here but found nothing to install. The folder is emptied only after
  // this point.
  if (!release) return fail("err.update_none");

  // Only this attempt's file stays in the folder.
  std::error_code error;
  fs::remove_all(download_folder, error);
  fs::create_directories(download_folder, error);
  if (error) return fail(install_error(error));

  const fs::path file = download_folder / release->asset_name;
  VB_TRY(download_to_file(client, release->url, file, release->size));
  if (VB_TRY(file_sha256(file)) != release->sha256) {
    fs::remove(file, error);
    return fail("err.update_sig");
  }
  return install_update(kind, file);
}

}  // namespace vb
