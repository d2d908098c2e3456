#pragma once
#include <string>

namespace vb {

struct KnownFolders;

// Where scans go unless a profile says otherwise: "Scans" in the Documents
// folder, else in the home folder, else the empty text. Nothing is created or
// checked; bytes of the path that are not UTF-8 become U+FFFD.
std::string default_folder(const KnownFolders& folders);

}  // namespace vb
