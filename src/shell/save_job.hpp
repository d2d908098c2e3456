#pragma once
// The save command's job: fix the run's values, group and write the pages
// under the session lock, then open the result and deliver it.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "output/document_writer.hpp"
#include "settings/profile.hpp"
#include "shell/dispatcher.hpp"

namespace vb {

class Session;

struct SaveRequest {
  std::vector<SavePage> pages;  // in order; id 0 marks a separator
  Profile profile;
  std::filesystem::path folder;  // the profile's folder, or the default output folder
  std::string name;
  std::string stamp;
  std::optional<std::string> path;  // chosen in the save-as dialog, extension removed
  std::string device;
};

// The folder and base name of a run: from the save-as path when there is one.
struct SaveTarget {
  std::filesystem::path folder;
  std::string base_name;
};
SaveTarget save_target(const std::filesystem::path& folder, const std::string& name, const std::optional<std::string>& path);

// Answers the SaveResult ({"files": [...], "sent": [...]}) or one error string.
Answer run_save_task(AppHandle& app, Session& session, SaveRequest request);

}  // namespace vb
