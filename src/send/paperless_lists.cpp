/*
 * Fetches the id and name entries of one kind of Paperless object, page by page, into a single
 * list. Each body is parsed into a value, scanned a second time as raw text for repeated keys, and
 * only then read into a Page through the traits below. A failed request, a status outside 2xx or
 * an unreadable page ends the listing with an error, and the entries gathered so far are dropped.
 */
#include "send/paperless_lists.hpp"

#include <array>
#include <set>

#include "core/json.hpp"
#include "core/json_read.hpp"
#include "send/http_errors.hpp"
#include "send/paperless_request.hpp"

template <>
struct vb::json_read::RecordTraits<vb::Named> {
  static constexpr std::string_view name = "Named";
  static constexpr bool array_form = true;
  static constexpr auto fields = std::to_array<Field<vb::Named>>({
      field<&vb::Named::id>("id", true),
      field<&vb::Named::name>("name", true),
  });
};

template <>
struct vb::json_read::RecordTraits<vb::Page> {
  static constexpr std::string_view name = "Page";
  static constexpr bool array_form = true;
  // The results field has to stay first: repeated_key takes element 0 of a page written as an
  // array for the results.
  static constexpr auto fields = std::to_array<Field<vb::Page>>({
      field<&vb::Page::results>("results", true),
      field<&vb::Page::next>("next"),
  });
};

namespace vb {
namespace {

// The kind becomes part of the request path, so only these exact words are let through.
constexpr std::array<std::string_view, 4> list_kinds{"tags", "correspondents", "document_types", "storage_paths"};
// Bounds the loop even if the server names a next page forever; at 100 entries a page this allows
// 100,000.
constexpr int page_limit = 1000;

// The parsed value keeps only the last of two equal keys, so our keys are
// checked on the raw text: "results" and "next" of the page, "id" and "name"
// of its entries. Keys of members we ignore may repeat.
std::string repeated_key(std::string_view body) {
  enum class Role { page, results, entry, other };
  // One container that has begun but not ended. The handler keeps these as a stack, with the
  // innermost at the back.
  struct Open {
    Role role;
    bool object;
    std::size_t elements = 0;  // of an array: elements begun so far
    std::string key;           // of an object: the key being read
    std::set<std::string> seen;
  };
  struct Handler : nlohmann::json_sax<Json> {
    std::vector<Open> open;
    std::string repeated;
    // The role of a value about to begin inside the innermost container.
    Role next_role() {
      if (open.empty()) return Role::page;
      Open& parent = open.back();
      if (parent.object) return parent.role == Role::page && parent.key == "results" ? Role::results : Role::other;
      // Counting happens here, so this must run exactly once for each value. That is why value()
      // calls it for scalars too and ignores the role: in [5, []] the inner array must see index
      // 1.
      const std::size_t index = parent.elements++;
      if (parent.role == Role::page) return index == 0 ? Role::results : Role::other;
      return parent.role == Role::results ? Role::entry : Role::other;
    }
    bool value() {
      next_role();
      return true;
    }
    bool begin(bool object) {
      // The role is worked out before the push, while the parent is still at the back of the
      // stack.
      open.push_back({next_role(), object});
      return true;
    }
    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool start_object(std::size_t) override { return begin(true); }
    bool start_array(std::size_t) override { return begin(false); }
    bool end_object() override {
      open.pop_back();
      return true;
    }
    // Objects and arrays share the stack, so both end with the same pop.
    bool end_array() override { return end_object(); }
    bool key(string_t& key) override {
      Open& current = open.back();
      current.key = key;
      const bool ours = (current.role == Role::page && (key == "results" || key == "next")) ||
                        (current.role == Role::entry && (key == "id" || key == "name"));
      // In {"results":[{"id":1,"id":2}]} the object has the entry role, the second "id" is already
      // in seen, and returning false stops the parse with "id" as the result.
      if (ours && !current.seen.insert(key).second) {
        repeated = key;
        return false;
      }
      return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
  } handler;
  // Syntax errors are not reported from here: read_page runs parse_json first and returns its
  // error, so parse_error merely stops the walk.
  Json::sax_parse(body, &handler, nlohmann::detail::input_format_t::json, false);
  return handler.repeated;
}

}  // namespace

Result<Page> read_page(std::string_view body) {
  const Json value = VB_TRY(parse_json(body));
  // The check must use the body, since the parsed value no longer shows that a key came twice.
  if (const std::string key = repeated_key(body); !key.empty()) return fail("duplicate field `" + key + "`");
  return json_read::read<Page>(value);
}

Result<std::vector<Named>> list_paperless(const Paperless& settings, const SecretPlaces& secrets_dir,
                                          std::string_view kind) {
  bool known = false;
  for (std::string_view k : list_kinds) known = known || k == kind;
  if (!known) return fail("err.dest_config:" + std::string(kind));
  const PaperlessRequest request = VB_TRY(paperless_auth(settings, secrets_dir));
  std::vector<Named> entries;
  for (int page = 1; page <= page_limit; ++page) {
    const auto reply =
        paperless_get(request, "/api/" + std::string(kind) + "/?page_size=100&page=" + std::to_string(page));
    if (!reply) return fail(transport_error(reply.error()));
    if (!status_2xx(reply->status)) return fail(http_status_error(*reply));
    // Whatever 2xx came, an unreadable page is reported under 200.
    auto read = read_page(reply->body);
    if (!read) return fail("err.dest_http:200:" + read.error());
    entries.insert(entries.end(), std::make_move_iterator(read->results.begin()),
                   std::make_move_iterator(read->results.end()));
    // The next link is only a sign that more follows; its text is not used, and the counter builds
    // the next path.
    if (!read->next) break;
  }
  return entries;
}

nlohmann::ordered_json named_json(const Named& named) {
  // The ordered type keeps insertion order, so id is written before name.
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["id"] = named.id;
  json["name"] = named.name;
  return json;
}

}  // namespace vb
