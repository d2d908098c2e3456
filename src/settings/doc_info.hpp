#pragma once
// Texts a profile adds to its documents: the PDF document information and the
// custom fields of the XML sidecar.
#include <string>
#include <vector>

#include "core/json_fwd.hpp"
#include "core/result.hpp"

namespace vb {

// An empty text means "not given".
struct DocInfo {
  std::string title;
  std::string author;
  std::string subject;
  std::string keywords;

  bool operator==(const DocInfo&) const = default;
};

// One custom field of the XML sidecar.
struct Field {
  std::string name;
  std::string value;

  bool operator==(const Field&) const = default;
};

// Both records: a JSON object (by key) or array (by position).
Result<DocInfo> read_doc_info(const Json& value);
Result<Field> read_xml_field(const Json& value);

// The value of `xml_fields`: an array of fields, kept in order.
Result<std::vector<Field>> read_xml_field_list(const Json& value);

}  // namespace vb
