#pragma once
// secret-tool as an independent reader and writer of the test keyring.
#include <optional>
#include <string>

#include "child_process.hpp"

namespace vb::test {

inline constexpr const char* service_attribute = "de.nordquillant.vellobar";

inline std::optional<std::string> keyring_lookup(const std::string& name) {
  auto result = run_child({"secret-tool", "lookup", "service", service_attribute, "account", name}, environment_with({}));
  if (result.exit_code != 0) return std::nullopt;
  return std::move(result.output);
}

inline bool keyring_store(const std::string& name, const std::string& value) {
  return run_child({"secret-tool", "store", "--label=written by hand", "service", service_attribute, "account", name},
                   environment_with({}), value)
             .exit_code == 0;
}

// What secret-tool lists for the name, or for every entry of the service
// when the name is empty: one block per item, starting "[/".
inline std::string keyring_listing(const std::string& name = {}) {
  std::vector<std::string> argv{"secret-tool", "search", "--all", "service", service_attribute};
  if (!name.empty()) {
    argv.emplace_back("account");
    argv.push_back(name);
  }
  return run_child(argv, environment_with({})).output;
}

inline int keyring_items(const std::string& name = {}) {
  const std::string listing = keyring_listing(name);
  int items = 0;
  for (std::size_t at = listing.find("[/"); at != std::string::npos; at = listing.find("[/", at + 1)) ++items;
  return items;
}

}  // namespace vb::test
