#pragma once
// The correspondents, document types, storage paths and tags of a
// Paperless-ngx server, by id and name, for the destination editor.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_fwd.hpp"
#include "core/result.hpp"
#include "secrets/secret_store.hpp"
#include "settings/destination.hpp"

namespace vb {

struct Named {
  std::uint64_t id = 0;
  std::string name;
  bool operator==(const Named&) const = default;
};

// One reply page of a list.
struct Page {
  std::vector<Named> results;
  std::optional<std::string> next;
};

// What one page may hold: the entries the list has room for, the JSON
// values of the whole page, and the list's own bound for the message.
struct PageBudget {
  std::size_t entries = 100'000;
  std::size_t values = 500'000;
  std::size_t list_entries = 100'000;
};

// A page as the server sent it: an object (or the array [results, next]);
// further members are ignored, a member of ours given twice fails, and so
// does a page over the budget, before it is parsed.
Result<Page> read_page(std::string_view body, const PageBudget& budget = {});

// 2^53 - 1: the largest id the window's numbers hold exactly.
inline constexpr std::uint64_t max_exact_window_id = (std::uint64_t{1} << 53) - 1;

// Every page of the list `kind` ("tags", "correspondents", "document_types",
// "storage_paths"), at most 1000 of 100 entries; "err.dest_config:<kind>" for
// any other kind, before anything else. Entries whose id the window cannot
// hold exactly are left out. A list of more than 100 000 entries or 64 MiB
// fails as an unreadable page.
Result<std::vector<Named>> list_paperless(const Paperless& settings, const SecretPlaces& secrets_dir,
                                          std::string_view kind);

// {"id": ..., "name": ...}, in that order.
nlohmann::ordered_json named_json(const Named& named);

}  // namespace vb
