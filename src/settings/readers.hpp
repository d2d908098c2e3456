#pragma once
// The settings records as kinds of the JSON reading toolkit, so that command
// decoding can read them with json_read::read_key<Profile>(arguments, "profile")
// and nested lists and optionals compose. The field tables stay in the .cpp
// files; only these entry points are visible.
#include "core/json_read.hpp"
#include "settings/barcode_options.hpp"
#include "settings/destination.hpp"
#include "settings/doc_info.hpp"
#include "settings/pdf_security.hpp"
#include "settings/profile.hpp"
#include "settings/profile_choices.hpp"
#include "settings/stamp_options.hpp"

namespace vb::json_read {

// A choice field reads as the text it is; its meaning is decoded as it is set.
template <class Kind>
struct Reader<vb::Choice<Kind>> {
  static Result<vb::Choice<Kind>> read(const Json& value) {
    return vb::Choice<Kind>(VB_TRY(Reader<std::string>::read(value)));
  }
};

template <>
struct Reader<vb::Profile> {
  static Result<vb::Profile> read(const Json& value);
};
template <>
struct Reader<vb::StampOptions> {
  static Result<vb::StampOptions> read(const Json& value);
};
template <>
struct Reader<vb::DocInfo> {
  static Result<vb::DocInfo> read(const Json& value);
};
template <>
struct Reader<vb::Field> {
  static Result<vb::Field> read(const Json& value);
};
template <>
struct Reader<vb::BarcodeOptions> {
  static Result<vb::BarcodeOptions> read(const Json& value);
};
template <>
struct Reader<vb::PdfSecurity> {
  static Result<vb::PdfSecurity> read(const Json& value);
};
template <>
struct Reader<vb::Destination> {
  static Result<vb::Destination> read(const Json& value);
};
template <>
struct Reader<vb::OnExists> {
  static Result<vb::OnExists> read(const Json& value);
};
template <>
struct Reader<vb::SmtpSecurity> {
  static Result<vb::SmtpSecurity> read(const Json& value);
};

}  // namespace vb::json_read
