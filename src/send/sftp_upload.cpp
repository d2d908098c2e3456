#include "send/sftp_upload.hpp"

#include <fcntl.h>

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include "core/read_file.hpp"
#include "platform/known_folders.hpp"

namespace vb {
namespace {

// Each WRITE request carries this much; OpenSSH takes up to 256 KiB, every
// server at least 32 KiB.
constexpr std::size_t write_chunk = 32 * 1024;

class Remote {
 public:
  explicit Remote(const SftpConnection& connection) : connection_(connection) {}

  std::string rejected() const { return "err.dest_rejected:" + sftp_error_text(connection_.ssh(), connection_.sftp()); }

  // STAT: attributes mean it exists, "no such file" that it does not.
  Result<bool> exists(const std::string& path) const {
    if (sftp_attributes attributes = sftp_stat(connection_.sftp(), path.c_str())) {
      sftp_attributes_free(attributes);
      return true;
    }
    if (sftp_get_error(connection_.sftp()) == SSH_FX_NO_SUCH_FILE) return false;
    return fail(rejected());
  }

  // Another upload may make the same level between our test and our MKDIR;
  // a level that is there afterwards is what was wanted.
  Status make_folder(const std::string& path) const {
    if (sftp_mkdir(connection_.sftp(), path.c_str(), 0755) == SSH_OK) return {};
    const std::string refused = rejected();
    if (!VB_TRY(exists(path))) return fail(refused);
    return {};
  }

  Status write(sftp_file file, std::string_view bytes) const {
    while (!bytes.empty()) {
      const std::size_t size = std::min(bytes.size(), write_chunk);
      const ssize_t written = sftp_write(file, bytes.data(), size);
      if (written <= 0) return fail(rejected());
      bytes.remove_prefix(std::size_t(written));
    }
    return {};
  }

  const SftpConnection& connection_;
};

struct FileCloser {
  void operator()(sftp_file file) const { sftp_close(file); }
};
using RemoteFile = std::unique_ptr<sftp_file_struct, FileCloser>;

// Under "rename" the file is created exclusively: two saves that both found
// scan.pdf free cannot both write it, and the second one moves on to the next
// free name instead of truncating the first one's upload.
Result<std::pair<std::string, RemoteFile>> open_target(const Remote& remote, const Sftp& settings,
                                                       const std::string& directory, const std::string& name) {
  if (settings.on_exists == OnExists::overwrite) {
    const std::string path = directory + name;
    sftp_file file = sftp_open(remote.connection_.sftp(), path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file == nullptr) return fail(remote.rejected());
    return std::pair{path, RemoteFile(file)};
  }
  for (std::uint32_t n = 1;; ++n) {
    const std::string path = directory + rename_candidate(name, n);
    if (VB_TRY(remote.exists(path))) continue;
    sftp_file file = sftp_open(remote.connection_.sftp(), path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (file != nullptr) return std::pair{path, RemoteFile(file)};
    const std::string refused = remote.rejected();
    // Taken since the test: by another upload, so try the next name.
    if (!VB_TRY(remote.exists(path))) return fail(refused);
    if (n == UINT32_MAX) return fail(refused);
  }
}

}  // namespace

std::vector<std::string> remote_folder_prefixes(std::string_view folder) {
  std::vector<std::string> prefixes;
  std::string prefix = folder.starts_with('/') ? "/" : "";
  while (!folder.empty()) {
    const auto end = folder.find('/');
    const std::string_view segment = folder.substr(0, end);
    folder.remove_prefix(end == std::string_view::npos ? folder.size() : end + 1);
    if (segment.empty()) continue;
    if (!prefix.empty() && !prefix.ends_with('/')) prefix += '/';
    prefix += segment;
    prefixes.push_back(prefix);
  }
  return prefixes;
}

Delivered sftp_upload(const Sftp& settings, const std::vector<std::filesystem::path>& files,
                      const SecretPlaces& secrets_dir, const SftpLimits& limits) {
  SftpConnection connection = VB_TRY(sftp_connect(settings, secrets_dir, limits));
  const Remote remote(connection);
  const std::vector<std::string> prefixes = remote_folder_prefixes(settings.folder);
  for (const std::string& prefix : prefixes) {
    if (!VB_TRY(remote.exists(prefix))) VB_TRY(remote.make_folder(prefix));
  }
  const std::string directory = prefixes.empty() ? "" : prefixes.back() + "/";

  std::vector<DeliveredItem> items;
  for (const std::filesystem::path& file : files) {
    auto bytes = read_file(file);
    if (!bytes) return fail("err.dest_file:" + bytes.error());
    const std::string name = VB_TRY(file_name_text(file));
    auto [path, remote_file] = VB_TRY(open_target(remote, settings, directory, name));
    VB_TRY(remote.write(remote_file.get(), *bytes));
    if (sftp_close(remote_file.release()) != SSH_OK) return fail(remote.rejected());
    items.push_back({path_text(file), path, std::nullopt});
  }
  connection.close();
  return items;
}

Delivered sftp_upload_thread(const Sftp& settings, const std::vector<std::filesystem::path>& files,
                             const SecretPlaces& secrets_dir, const SftpLimits& limits) {
  return run_sftp_job<std::vector<DeliveredItem>>([&] { return sftp_upload(settings, files, secrets_dir, limits); });
}

}  // namespace vb
