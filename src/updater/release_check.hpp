#pragma once
// Asking the release server for the latest release and checking its signed
// checksum list.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/http_client.hpp"
#include "core/result.hpp"
#include "updater/install_kind.hpp"
#include "updater/update_config.hpp"

namespace vb {

struct UpdateInfo {
  std::string version;     // the tag without its leading "v"s
  std::string asset_name;  // the release file of the install kind
  std::string url;         // its download address
  std::string sha256;      // its digest from the signed list, lower case
  std::optional<std::uint64_t> size;  // its size in bytes, when the record gives it
};

// The client of every update request: https only (requests and redirects),
// the configured CA bundle or the system store, 10 s to connect, no overall
// time-out, and the low-speed limit. Bodies read whole (the release record,
// the checksum list, its signature, an error page) end as a body error past
// update_text_max_bytes.
Result<http::Client> update_http_client(const UpdateConfig& config);

// One GET. A body sink takes a successful reply's body as it arrives.
// "err.update_net:" and the client's message for a transport failure or a
// final status from 400 to 599.
Result<http::Response> update_get(const http::Client& client, const std::string& url,
                                  std::function<bool(std::string_view)> body_sink = {});

// The newer release for `kind` with its three files, none when there is none
// (or no release server was built in), or the error string.
Result<std::optional<UpdateInfo>> fetch_latest_release(const http::Client& client, const UpdateConfig& config,
                                                       InstallKind kind, std::string_view own_version);

// The client's message for a failed exchange: its kind and address, then the
// library's explanation (with the limit, for a body too large).
std::string update_net_error(const http::Error& error);

}  // namespace vb
