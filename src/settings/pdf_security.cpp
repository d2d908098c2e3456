#include "settings/pdf_security.hpp"

#include <utility>

#include "settings/readers.hpp"

template <>
struct vb::json_read::RecordTraits<vb::Security> {
  using R = vb::Security;
  static constexpr std::string_view name = "Security";
  static constexpr bool array_form = false;
  static constexpr auto fields = std::to_array<Field<R>>({
      field<&R::user_password>("user_password"),
      field<&R::owner_password>("owner_password"),
      field<&R::allow_print>("allow_print"),
      field<&R::changes>("changes"),
      field<&R::allow_copy>("allow_copy"),
      field<&R::cipher>("cipher"),
  });
};

namespace vb {
namespace {

using SecurityFields = json_read::RecordTraits<Security>;

// The keys of Security are read at the level of PdfSecurity itself: each of
// Security's descriptors is lifted to act on the nested member, so its keys
// and kinds are still declared once.
template <std::size_t I>
Status read_security_field(const Json& value, PdfSecurity& record) {
  return SecurityFields::fields[I].read(value, record.security);
}

template <std::size_t... I>
constexpr auto pdf_security_fields(std::index_sequence<I...>) {
  using json_read::field;
  return std::to_array<json_read::Field<PdfSecurity>>({
      field<&PdfSecurity::user_password_secret>("user_password_secret"),
      field<&PdfSecurity::owner_password_secret>("owner_password_secret"),
      json_read::Field<PdfSecurity>{SecurityFields::fields[I].key, &read_security_field<I>,
                                    SecurityFields::fields[I].required}...,
  });
}

}  // namespace
}  // namespace vb

template <>
struct vb::json_read::RecordTraits<vb::PdfSecurity> {
  static constexpr std::string_view name = "PdfSecurity";
  // Security's keys share the object, so there is no meaningful position order.
  static constexpr bool array_form = false;
  static constexpr auto fields =
      vb::pdf_security_fields(std::make_index_sequence<vb::SecurityFields::fields.size()>{});
};

vb::Result<vb::PdfSecurity> vb::json_read::Reader<vb::PdfSecurity>::read(const Json& value) {
  vb::PdfSecurity record = VB_TRY(read_record<vb::PdfSecurity>(value));
  // Passwords written into the settings in the clear are checked for their
  // kind like every key, then forgotten at once, so no later step can use them.
  record.security.user_password.clear();
  record.security.owner_password.clear();
  return record;
}

namespace vb {

Security security_defaults() { return {}; }

Result<PdfSecurity> read_pdf_security(const Json& value) { return json_read::read<PdfSecurity>(value); }

}  // namespace vb
