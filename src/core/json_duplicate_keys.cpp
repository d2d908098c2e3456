#include "core/json_duplicate_keys.hpp"

#include <set>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace vb {

Status check_duplicate_keys(std::string_view json_text, std::span<const std::string_view> scope) {
  // A SAX pass over the raw text: every open container remembers the key it
  // was opened under, so the pass knows when it is below `scope`, and every
  // open object the keys it has seen.
  struct Container {
    bool object = false;
    bool inside = false;  // below the scope
    std::string opened_under;
    std::string last_key;
    std::set<std::string> keys;
  };
  struct Handler : nlohmann::json_sax<Json> {
    std::span<const std::string_view> scope;
    std::vector<Container> open_containers;
    std::string duplicate;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool open(bool object) {
      Container container{object};
      if (!open_containers.empty()) {
        const Container& parent = open_containers.back();
        container.opened_under = parent.object ? parent.last_key : "[]";
        // Depth d (the root is 0) is below the scope once the keys of depths
        // 1..n spell the scope.
        const std::size_t depth = open_containers.size();
        container.inside = parent.inside || (depth == scope.size() && container.opened_under == scope.back() &&
                                             on_scope_path(depth - 1));
      }
      open_containers.push_back(std::move(container));
      return true;
    }
    bool on_scope_path(std::size_t levels) const {
      for (std::size_t i = 0; i < levels; ++i) {
        if (open_containers[i + 1].opened_under != scope[i]) return false;
      }
      return true;
    }
    bool close() {
      open_containers.pop_back();
      return true;
    }
    bool start_object(std::size_t) override { return open(true); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override { return close(); }
    bool key(string_t& key) override {
      Container& current = open_containers.back();
      current.last_key = key;
      if (current.inside && !current.keys.insert(key).second) {
        duplicate = key;
        return false;
      }
      return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
  } handler;
  handler.scope = scope;
  if (scope.empty()) return {};
  Json::sax_parse(json_text, &handler, nlohmann::detail::input_format_t::json, false);
  if (!handler.duplicate.empty()) return fail("duplicate field `" + handler.duplicate + "`");
  return {};
}

}  // namespace vb
