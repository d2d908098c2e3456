#pragma once
#include <filesystem>
#include <vector>

#include "send/delivery.hpp"

namespace vb {

// Copies every file into the folder `path` (created with its parents), under
// the file's own name; a taken name is replaced ("overwrite") or the next
// free rename_candidate is taken ("rename").
Delivered deliver_to_folder(const Folder& settings, const std::vector<std::filesystem::path>& files);

}  // namespace vb
