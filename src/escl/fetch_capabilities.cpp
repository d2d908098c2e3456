/*
 * Asks the scanner for its ScannerCapabilities document over a transport that lives for one call
 * and hands the body to the parser.
 */
#include "escl/fetch_capabilities.hpp"

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "escl/escl_transport.hpp"

namespace vb {

Result<Capabilities> fetch_capabilities(std::string_view device_id) {
  EsclTransport transport = VB_TRY(open_transport(device_id));
  const std::string url = transport.base() + "/ScannerCapabilities";
  const EsclResponse reply = VB_TRY(escl_request(transport, "GET", url, std::nullopt));
  // A refusal arrives as an ordinary reply, so it becomes an error here, before its body could
  // reach the parser.
  if (reply.status != 200) return fail("HTTP " + std::to_string(reply.status));
  return parse_capabilities(utf8_lossy(reply.body));
}

Result<nlohmann::ordered_json> capabilities_task(std::string_view device) {
  return capabilities_json(VB_TRY(fetch_capabilities(device)));
}

}  // namespace vb
