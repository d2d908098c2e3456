#pragma once
// An owned file descriptor, closed on every path (internal to platform/).
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace vb::detail {

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    reset();
    fd_ = std::exchange(other.fd_, -1);
    return *this;
  }
  ~Descriptor() { reset(); }

  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Closing reports what a delayed write-back failed with.
  std::error_code close() {
    const int fd = std::exchange(fd_, -1);
    return fd < 0 || ::close(fd) == 0 ? std::error_code{} : std::error_code(errno, std::generic_category());
  }

 private:
  int fd_ = -1;
};

}  // namespace vb::detail
