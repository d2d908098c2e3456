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

// A page as the server sent it: an object (or the array [results, next]);
// further members are ignored, a member of ours given twice fails.
Result<Page> read_page(std::string_view body);

// Every page of the list `kind` ("tags", "correspondents", "document_types",
// "storage_paths"), at most 1000 of 100 entries; "err.dest_config:<kind>" for
// any other kind, before anything else.
Result<std::vector<Named>> list_paperless(const Paperless& settings, const SecretPlaces& secrets_dir,
                                          std::string_view kind);

// {"id": ..., "name": ...}, in that order.
nlohmann::ordered_json named_json(const Named& named);

}  // namespace vb
