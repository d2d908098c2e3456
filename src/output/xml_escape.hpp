#pragma once
#include <string>
#include <string_view>

namespace vb {

// XML text escaping shared by the sidecar and the PDF's XMP metadata: markup
// and quotes escaped, tab/LF/CR kept, other controls and U+FFFE/U+FFFF dropped.
std::string xml_escape(std::string_view text);

// The same characters dropped, nothing escaped: the text an XML reader gets
// back from xml_escape, for values that must agree with the XMP (PDF/A Info).
std::string xml_drop_invalid(std::string_view text);

}  // namespace vb
