#pragma once
// Profile export files: the user's shortcuts without their secret references.
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"

namespace vb {

// Empties, at any depth, the value of every member whose key ends in "_secret"
// (the key "_secret" too), whatever that value is and without looking inside it.
void clear_secret_refs(Json& value);

// The export document: {"profiles": <profiles, secrets cleared>, "vellobar": 1}.
Json profile_export_document(Json profiles);

// Writes the export document to a ".json" path ("err.import" for another name,
// nothing written). The file is replaced whole, so a failed write leaves the
// old content or no file, never a partial export; errors are the system's text.
Status export_profiles(std::string_view path, Json profiles);

}  // namespace vb
