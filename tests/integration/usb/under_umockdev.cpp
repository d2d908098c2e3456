// Runs this test program under umockdev-wrapper, whoever starts it (ctest,
// test discovery or a developer): without its preload library libusb and
// udev would see the machine's real devices.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

const bool wrapped = [] {
  const char* preload = std::getenv("LD_PRELOAD");
  if (preload && std::string_view(preload).find("libumockdev-preload") != std::string_view::npos) return true;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments{UMOCKDEV_WRAPPER};
  for (std::size_t at = 0; at < all.size();) {
    const std::size_t end = all.find('\0', at);
    arguments.push_back(all.substr(at, end - at));
    at = end == std::string::npos ? all.size() : end + 1;
  }
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0 || arguments.size() < 2) return false;
  arguments[1].assign(self, static_cast<std::size_t>(n));
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::execv(UMOCKDEV_WRAPPER, argv.data());
  return false;  // the wrapper could not start; the tests then fail on their own
}();

}  // namespace
