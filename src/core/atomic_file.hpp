#pragma once
// Files are replaced whole: written beside the target, flushed to disk, then
// renamed over it, so a crash or power loss leaves either the old file or the
// new one, never a torn or empty one under the final name.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "core/result.hpp"

namespace vb {

// Writes through "<stem>.tmp" in the target's folder (the fixed name the
// program's own files use), then renames it over the target. Errors are the
// system's text ("... (os error N)").
Status store_atomically(const std::filesystem::path& target, std::string_view bytes, mode_t mode = 0644);

// What commit() does when a file already has the target's name: without a
// rule it replaces that file; with one it keeps it and tries the name the rule
// gives next. Choosing a free name and then renaming over it would let two
// processes saving the same name at once replace each other's file.
using NextName = std::function<std::filesystem::path(const std::filesystem::path& taken)>;

// A file written in pieces beside the target, without a name where the file
// system allows (so even a crashed writer leaves nothing), else under a unique
// hidden temporary name; commit() makes it appear under the target's name.
// Destroying an uncommitted file removes the temporary, so a failed writer
// leaves nothing.
class AtomicFile {
 public:
  static Result<AtomicFile> create(const std::filesystem::path& target, mode_t mode = 0644, NextName next_name = {});
  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&&) = delete;
  AtomicFile(const AtomicFile&) = delete;
  ~AtomicFile();

  Status write(std::string_view bytes);
  // Puts `bytes` over as many bytes written before, at `offset` from the
  // start; for formats whose head is only known at the end.
  Status write_at(std::uint64_t offset, std::string_view bytes);
  std::uint64_t size() const { return written_; }
  // Flushes, renames to the target (see NextName) and flushes the folder.
  Status commit();
  // The name the file has, or will have; commit() may have moved it on.
  const std::filesystem::path& target_path() const { return target_; }
  // Empty while the file has no name.
  const std::filesystem::path& temporary_path() const { return temporary_; }
  // For writers that need a descriptor of their own (libraries that seek).
  int descriptor() const { return fd_; }

 private:
  AtomicFile(int fd, std::filesystem::path target, std::filesystem::path temporary, NextName next_name)
      : fd_(fd), target_(std::move(target)), temporary_(std::move(temporary)), next_name_(std::move(next_name)) {}
  Status place_unnamed(int fd);
  int fd_ = -1;
  std::uint64_t written_ = 0;
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  NextName next_name_;
};

// Renames a damaged file to "<name>.bad" (replacing an older one), so the
// next write of the file does not destroy what it may still hold. Best effort:
// when even this fails the file is lost to that write.
void move_aside(const std::filesystem::path& path);

// fsync of a folder, so a rename inside it survives a power loss.
Status sync_folder(const std::filesystem::path& folder);

}  // namespace vb
