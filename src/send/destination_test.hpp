#pragma once
// "Test connection" of the destination editor: the set-up and the first
// exchange of a delivery, without sending a file.
#include <string>

#include "core/result.hpp"
#include "secrets/secret_store.hpp"
#include "settings/destination.hpp"

namespace vb {

// The Paperless-ngx server's version (empty when it sends none we can show),
// else the empty text; or the error a delivery would report.
Result<std::string> test_destination(const Destination& destination, const SecretPlaces& secrets_dir);

// The "x-version" value when every byte of it is a tab or printable ASCII.
std::string shown_version(const std::string* header);

}  // namespace vb
