#include "settings/pdf_security.hpp"

namespace vb {
namespace {

Result<std::string> password_of(const std::string& secret_name, const SecretLookup& lookup) {
  if (secret_name.empty()) return std::string();
  return lookup(secret_name);
}

}  // namespace

Result<Security> resolve_pdf_passwords(const PdfSecurity& settings, const SecretLookup& lookup) {
  // Both passwords are always replaced: one written into the settings in the
  // clear must never take effect.
  Security resolved = settings.security;
  resolved.user_password = VB_TRY(password_of(settings.user_password_secret, lookup));
  resolved.owner_password = VB_TRY(password_of(settings.owner_password_secret, lookup));
  return resolved;
}

Result<std::optional<Security>> resolve_pdf_passwords(const std::optional<PdfSecurity>& settings,
                                                      const SecretLookup& lookup) {
  if (!settings) return std::optional<Security>();
  return std::optional<Security>(VB_TRY(resolve_pdf_passwords(*settings, lookup)));
}

}  // namespace vb
