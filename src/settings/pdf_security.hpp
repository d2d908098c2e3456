#pragma once
// PDF protection: as a profile stores it (passwords only by secret name) and
// as the PDF writer takes it (the passwords themselves).
#include <optional>
#include <string>

#include "core/json_fwd.hpp"
#include "core/result.hpp"
#include "core/secret_lookup.hpp"
#include "settings/profile_choices.hpp"

namespace vb {

struct Security {
  std::string user_password;   // needed to open the document; empty means none
  std::string owner_password;  // guards the permissions; empty means none
  bool allow_print = true;
  Choice<PdfChanges> changes = "none";  // "none", "pages", "all"
  bool allow_copy = false;
  Choice<PdfCipherChoice> cipher = "aes128";  // "aes128" or "rc4"

  bool operator==(const Security&) const = default;
};

Security security_defaults();

// The keys of `Security` stand in the same JSON object as the two secret
// names, so the record has no array form.
struct PdfSecurity {
  std::string user_password_secret;   // secret name; empty means no user password
  std::string owner_password_secret;  // secret name; empty means no owner password
  // The permissions. Its two passwords are always empty after reading:
  // passwords written into the settings in the clear are dropped, and
  // resolve_pdf_passwords fills in the secrets.
  Security security;

  bool operator==(const PdfSecurity&) const = default;
};

// A JSON object only.
Result<PdfSecurity> read_pdf_security(const Json& value);

// Looks up the user password, then the owner password, each only when its
// secret name is not empty; the first failed look-up ends it with the store's
// error string, so no PDF is ever written with weaker protection than asked.
Result<Security> resolve_pdf_passwords(const PdfSecurity& settings, const SecretLookup& lookup);
// A profile without PDF protection resolves to none without any look-up.
Result<std::optional<Security>> resolve_pdf_passwords(const std::optional<PdfSecurity>& settings,
                                                      const SecretLookup& lookup);

}  // namespace vb
