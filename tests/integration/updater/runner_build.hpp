#pragma once
// A command runner built with the release double as its release server: the
// release server, key and CA are fixed when the program is built, so the test
// builds one of its own (only the generated configuration file recompiles
// when the double's port changes).
#include <cstdlib>
#include <filesystem>
#include <string>

#include "release_server.hpp"

namespace vb::testing {

inline std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The runner's path, or empty when configuring or building failed (the log
// is in the build folder).
inline fs::path build_update_runner(const ReleaseServer& server, const fs::path& build) {
  const std::string settings = "-DVELLOBAR_UPDATE_URL=" + server.base_url() +
                               " -DVELLOBAR_UPDATE_KEY=" + server.public_key() +
                               " -DVELLOBAR_UPDATE_CA_FILE=" + server.ca_file().string();
  const fs::path log = build.string() + ".log";
  // At a lower priority: ctest runs the window's tests beside this build,
  // and their waits on the window are what a loaded machine stretches.
  if (read_text(build / "settings") != settings) {
    const std::string configure = "nice -n 10 cmake -S " + quoted(VELLOBAR_SOURCE_DIR) + " -B " + quoted(build.string()) +
                                  " -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLOBAR_TESTS=OFF -DVELLOBAR_BENCH=OFF"
                                  " -DVELLOBAR_GUI=OFF " + settings + " > " + quoted(log.string()) + " 2>&1";
    if (std::system(configure.c_str()) != 0) return {};
    write_text(build / "settings", settings);
  }
  const std::string compile = "nice -n 10 cmake --build " + quoted(build.string()) + " --target vellobar-cmd --parallel 6 >> " +
                              quoted(log.string()) + " 2>&1";
  if (std::system(compile.c_str()) != 0) return {};
  return build / "bin" / "vellobar-cmd";
}

}  // namespace vb::testing
