#pragma once
// The signed checksum list of a release.
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace vb {

// The 32 key bytes of the built-in public key (44 characters of standard
// Base64 with padding); the decoder's message when the text is no such key.
Result<std::string> decode_update_key(std::string_view base64_text);

// Checks the raw 64-byte Ed25519 signature over the exact bytes of the list
// and gives the lower-case digest of the first line naming `file_name`;
// "err.update_sig" for a bad signature or key, a list that is not UTF-8, or a
// file the list does not name.
Result<std::string> verify_update_signature(std::string_view list, std::string_view signature,
                                            std::string_view public_key, std::string_view file_name);

}  // namespace vb
