#include "send/paperless_lists.hpp"

#include <array>
#include <set>

#include "core/json.hpp"
#include "core/json_read.hpp"
#include "core/http_errors.hpp"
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

// What one pass over a page's raw text finds before it is parsed: the
// parsed value keeps only the last of two equal keys, so our keys are checked
// here ("results" and "next" of the page, "id" and "name" of its entries;
// keys of members we ignore may repeat), and a page is measured before the
// parsed value, many times the size of the text, is built.
struct PageScan {
  std::string repeated;
  std::size_t entries = 0;
  std::size_t values = 0;
  bool too_many_entries = false;
  bool too_many_values = false;
};

PageScan scan_page(std::string_view body, const PageBudget& budget) {
  enum class Role { page, results, entry, other };
  struct Open {
    Role role;
    bool object;
    std::size_t elements = 0;  // of an array: elements begun so far
    std::string key;           // of an object: the key being read
    std::set<std::string> seen;
  };
  struct Handler : nlohmann::json_sax<Json> {
    const PageBudget& budget;
    PageScan found;
    std::vector<Open> open;
    explicit Handler(const PageBudget& b) : budget(b) {}
    // The role of a value about to begin inside the innermost container.
    Role next_role() {
      if (open.empty()) return Role::page;
      Open& parent = open.back();
      if (parent.object) return parent.role == Role::page && parent.key == "results" ? Role::results : Role::other;
      const std::size_t index = parent.elements++;
      if (parent.role == Role::page) return index == 0 ? Role::results : Role::other;
      return parent.role == Role::results ? Role::entry : Role::other;
    }
    // Ends the pass as soon as the page is over the budget.
    bool counted(Role role) {
      found.too_many_values = ++found.values > budget.values;
      if (role == Role::entry) found.too_many_entries = ++found.entries > budget.entries;
      return !found.too_many_values && !found.too_many_entries;
    }
    bool value() { return counted(next_role()); }
    bool begin(bool object) {
      const Role role = next_role();
      open.push_back({role, object});
      return counted(role);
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
    bool end_array() override { return end_object(); }
    bool key(string_t& key) override {
      Open& current = open.back();
      current.key = key;
      const bool ours = (current.role == Role::page && (key == "results" || key == "next")) ||
                        (current.role == Role::entry && (key == "id" || key == "name"));
      // The first repetition is the one reported, once the page parses.
      if (ours && !current.seen.insert(key).second && found.repeated.empty()) found.repeated = key;
      return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
  } handler(budget);
  Json::sax_parse(body, &handler, nlohmann::detail::input_format_t::json, false);
  return std::move(handler.found);
}

// The whole of one list query. A page of a genuine server holds 100 entries
// of a few dozen values; a server that pages without end or sends huge
// pages must not fill the memory.
constexpr std::size_t max_list_entries = 100'000;
constexpr std::size_t max_list_bytes = std::size_t{64} << 20;
constexpr std::size_t max_page_values = 500'000;

}  // namespace

Result<Page> read_page(std::string_view body, const PageBudget& budget) {
  const PageScan scan = scan_page(body, budget);
  if (scan.too_many_entries) return fail("the list holds more than " + std::to_string(budget.list_entries) + " entries");
  if (scan.too_many_values) return fail("a page holds more than " + std::to_string(budget.values) + " values");
  const Json value = VB_TRY(parse_json(body));
  if (!scan.repeated.empty()) return fail("duplicate field `" + scan.repeated + "`");
  return json_read::read<Page>(value);
}

Result<std::vector<Named>> list_paperless(const Paperless& settings, const SecretPlaces& secrets_dir,
                                          std::string_view kind) {
  bool known = false;
  for (std::string_view k : list_kinds) known = known || k == kind;
  if (!known) return fail("err.dest_config:" + std::string(kind));
  const PaperlessRequest request = VB_TRY(paperless_auth(settings, secrets_dir));
  std::vector<Named> entries;
  std::size_t bytes = 0;
  for (int page = 1; page <= page_limit; ++page) {
    const auto reply =
        paperless_get(request, "/api/" + std::string(kind) + "/?page_size=100&page=" + std::to_string(page));
    if (!reply) return fail(transport_error(reply.error()));
    if (!status_2xx(reply->status)) return fail(http_status_error(*reply));
    bytes += reply->body.size();
    if (bytes > max_list_bytes) return fail("err.dest_http:200:the list is larger than 64 MiB");
    // Whatever 2xx came, an unreadable page is reported under 200.
    auto read = read_page(reply->body, {max_list_entries - entries.size(), max_page_values, max_list_entries});
    if (!read) return fail("err.dest_http:200:" + read.error());
    for (Named& named : read->results) {
      // The window holds numbers as doubles: a larger id would reach it as
      // a neighbouring number, and a profile would store that one.
      if (named.id <= max_exact_window_id) entries.push_back(std::move(named));
    }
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
