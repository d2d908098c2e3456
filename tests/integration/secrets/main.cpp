// The secret store's integration tests run only inside a throw-away keyring
// session: started by hand or by ctest, the binary first re-runs itself under
// keyring-session, so no test ever reaches the developer's own keyring.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing = listing || std::string_view(argv[i]) == "--gtest_list_tests";
  const char* sandbox = std::getenv("VELLOBAR_SECRETS_SANDBOX");
  if (sandbox == nullptr && !listing) {
    std::string wrapper = VELLOBAR_SOURCE_DIR "/tests/integration/secrets/keyring-session";
    std::string self = "/proc/self/exe";
    char resolved[4096];
    const ssize_t length = ::readlink("/proc/self/exe", resolved, sizeof resolved - 1);
    if (length > 0) self.assign(resolved, static_cast<std::size_t>(length));
    std::vector<char*> arguments{wrapper.data(), self.data()};
    for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    ::execv(wrapper.c_str(), arguments.data());
    std::perror("keyring-session");
    return 1;
  }
  if (sandbox != nullptr) {
    // A stray variable must not turn the real session into a test session.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* home = std::getenv("HOME");
    const bool private_bus = bus != nullptr && (std::string_view(bus).find(sandbox) != std::string_view::npos ||
                                                std::string_view(bus) == "unix:path=/nonexistent");
    if (!private_bus || home == nullptr || std::string_view(home) != sandbox) {
      std::fprintf(stderr, "refusing to run: not inside a throw-away keyring session\n");
      return 1;
    }
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
