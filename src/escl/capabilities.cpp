#include "escl/capabilities.hpp"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "core/white_space.hpp"
#include "core/parse_number.hpp"

namespace vb {
namespace {

std::string_view local_name(const pugi::xml_node& node) {
  std::string_view name = node.name();
  if (const auto colon = name.rfind(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
  return name;
}

bool is_text(const pugi::xml_node& node) {
  return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

// The element's first child when it is text, trimmed. Adjacent text and CDATA
// pieces form one text, as an XML reader that merges them would give it.
std::string element_text(const pugi::xml_node& element) {
  std::string text;
  for (pugi::xml_node child = element.first_child(); child && is_text(child); child = child.next_sibling()) {
    text += child.value();
  }
  return std::string(trim_ascii_space(text));
}

std::optional<std::uint32_t> read_u32(std::string_view text) {
  const auto value = parse_unsigned(text, 10, 0xFFFFFFFFu);
  if (!value) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

// The number held by the first element named `name` among the element and its
// descendants, in document order; 0 when missing or unreadable.
std::uint32_t child_number(const pugi::xml_node& element, std::string_view name) {
  pugi::xml_node found;
  if (local_name(element) == name) {
    found = element;
  } else {
    found = element.find_node([&](const pugi::xml_node& node) {
      return node.type() == pugi::node_element && local_name(node) == name;
    });
  }
  if (!found || !is_text(found.first_child())) return 0;
  return read_u32(element_text(found)).value_or(0);
}

void read_area(const pugi::xml_node& element, const std::string& source, Capabilities& into) {
  into.max[source] = {child_number(element, "MaxWidth"), child_number(element, "MaxHeight")};
  into.min[source] = {child_number(element, "MinWidth"), child_number(element, "MinHeight")};
}

// A list that keeps its first-seen order, with a set beside it so that a
// document of many values costs one look-up per value, not a pass over the list.
template <class T>
struct UniqueList {
  std::vector<T>& list;
  std::unordered_set<T> seen;
  void add(const T& value) {
    if (seen.insert(value).second) list.push_back(value);
  }
};

// One pass over the document in document order. The area numbers are read
// inside the last input-capability element of each source only, after the
// pass: a later one replaces an earlier one anyway, and reading each of them
// would search nested ones again and again.
struct Walk {
  Capabilities capabilities;
  UniqueList<std::string> color_modes{capabilities.color_modes, {}};
  UniqueList<std::string> formats{capabilities.formats, {}};
  UniqueList<std::uint32_t> resolutions{capabilities.resolutions, {}};
  std::optional<std::string> image_position;
  pugi::xml_node platen_caps;
  pugi::xml_node feeder_caps;

  void add_text(UniqueList<std::string>& into, std::string text) {
    if (!text.empty()) into.add(text);
  }

  void visit(const pugi::xml_node& element) {
    const std::string_view name = local_name(element);
    Capabilities& c = capabilities;
    if (name == "Platen") {
      push_unique(c.sources, "Platen");
    } else if (name == "Adf") {
      push_unique(c.sources, "Feeder");
    } else if (name == "AdfOption") {
      if (element_text(element) == "Duplex") c.duplex = true;
    } else if (name == "AdfDuplexInputCaps") {
      c.duplex = true;
    } else if (name == "ColorMode") {
      add_text(color_modes, element_text(element));
    } else if (name == "XResolution") {
      if (local_name(element.parent()) == "DiscreteResolution") {
        if (const auto value = read_u32(element_text(element))) resolutions.add(*value);
      }
    } else if (name == "MakeAndModel") {
      c.model = element_text(element);
    } else if (name == "DocumentFormat") {
      add_text(formats, element_text(element));
    } else if (name == "DocumentFormatExt") {
      c.format_ext = true;
      add_text(formats, element_text(element));
    } else if (name == "XImagePosition") {
      image_position = element_text(element);
    } else if (name == "PlatenInputCaps") {
      platen_caps = element;
    } else if (name == "AdfSimplexInputCaps") {
      feeder_caps = element;
    }
  }

  void finish() {
    if (platen_caps) read_area(platen_caps, "Platen", capabilities);
    if (feeder_caps) read_area(feeder_caps, "Feeder", capabilities);
  }
};

bool has_doctype(const pugi::xml_document& document) {
  for (const pugi::xml_node& node : document.children()) {
    if (node.type() == pugi::node_doctype) return true;
  }
  return false;
}

}  // namespace

void push_unique(std::vector<std::string>& list, std::string_view text) {
  if (text.empty() || std::find(list.begin(), list.end(), text) != list.end()) return;
  list.emplace_back(text);
}

Result<Capabilities> parse_capabilities(std::string_view text) {
  pugi::xml_document document;
  // Document type declarations are parsed only to be refused: entity tricks
  // have no place in a scanner's reply. Comments, processing instructions and
  // blank text stay nodes, so an element's first child is what the document holds.
  const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_doctype | pugi::parse_comments | pugi::parse_pi;
  const pugi::xml_parse_result parsed = document.load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
  if (!parsed) {
    return fail(std::string(parsed.description()) + " at offset " + std::to_string(parsed.offset));
  }
  if (has_doctype(document)) return fail("document type declarations are not allowed");
  if (!document.document_element()) return fail("no root element");

  Walk walk;
  struct Visitor : pugi::xml_tree_walker {
    Walk* walk;
    bool for_each(pugi::xml_node& node) override {
      if (node.type() == pugi::node_element) walk->visit(node);
      return true;
    }
  } visitor;
  visitor.walk = &walk;
  document.traverse(visitor);
  walk.finish();

  Capabilities& c = walk.capabilities;
  std::sort(c.resolutions.begin(), c.resolutions.end());
  c.adf_rotated = c.model.starts_with("Canon iR");
  c.adf_center = walk.image_position ? *walk.image_position == "Center" : c.model.find("ScanJet") != std::string::npos;
  return std::move(c);
}

bool supports_grayscale(const Capabilities& capabilities) {
  return std::find(capabilities.color_modes.begin(), capabilities.color_modes.end(), "Grayscale8") !=
         capabilities.color_modes.end();
}

nlohmann::ordered_json capabilities_json(const Capabilities& c) {
  const auto areas = [](const std::map<std::string, std::array<std::uint32_t, 2>>& map) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& [source, size] : map) out[source] = {size[0], size[1]};
    return out;
  };
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["model"] = c.model;
  out["sources"] = c.sources;
  out["duplex"] = c.duplex;
  out["color_modes"] = c.color_modes;
  out["resolutions"] = c.resolutions;
  out["formats"] = c.formats;
  out["format_ext"] = c.format_ext;
  out["max"] = areas(c.max);
  out["min"] = areas(c.min);
  out["adf_rotated"] = c.adf_rotated;
  out["adf_center"] = c.adf_center;
  return out;
}

}  // namespace vb
