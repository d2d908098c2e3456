/*
 * Opens a connection to a scanner from its device id and carries eSCL requests over it. An id
 * starting with "usb:" is opened by product id; if that ends in a claim error and the model is
 * known, a service on localhost is tried instead. Any other id is taken as a network base URL as
 * it stands. escl_request then goes by the kind of transport held, HTTP client or USB exchange,
 * and both give an EsclResponse.
 */
#include "escl/escl_transport.hpp"

#include <chrono>

#include "escl/capabilities.hpp"
#include "core/parse_number.hpp"
#include "core/text.hpp"
#include "escl/escl_http_client.hpp"
#include "escl/escl_url.hpp"
#include "escl/hp_scanjet_models.hpp"
#include "usb/usb_open_device.hpp"

namespace vb {
namespace {

// Where HP's own software (and ipp-usb on Linux) offers a scanner it holds.
constexpr std::uint16_t local_port_first = 60000;
constexpr std::uint16_t local_port_count = 10;
// Kept short because the ports are tried one after another: ten silent ones at 3 s each take about
// 30 s.
constexpr std::chrono::seconds local_probe_timeout{3};

std::optional<EsclTransport> find_local_service(std::string_view model_name) {
  // Without the prefix, the substring search below also matches a service that leaves "HP " out of
  // its model.
  std::string_view wanted = model_name;
  while (wanted.starts_with("HP ")) wanted.remove_prefix(3);
  auto probe = http_client_builder().no_proxy().timeout(local_probe_timeout).build();
  if (!probe) return std::nullopt;
  for (std::uint16_t i = 0; i < local_port_count; ++i) {
    const std::string base = "http://localhost:" + std::to_string(local_port_first + i) + "/eSCL";
    http::Request request;
    request.url = base + "/ScannerCapabilities";
    // The status is not looked at: some local services answer a valid
    // document with an error status.
    const auto reply = probe->send(request);
    if (!reply) continue;
    const auto capabilities = parse_capabilities(utf8_lossy(reply->body));
    if (!capabilities || capabilities->model.find(wanted) == std::string::npos) continue;
    // The probe's client would end a request after 3 s, so the transport gets one with the longer
    // limits for scanners.
    auto client = escl_http_client();
    if (!client) return std::nullopt;
    return EsclTransport{EsclTransport::Network{std::move(*client), base}};
  }
  return std::nullopt;
}

}  // namespace

const std::string& EsclTransport::base() const {
  return std::visit([](const auto& v) -> const std::string& { return v.base; }, via);
}

Result<std::uint16_t> usb_product_id(std::string_view device_id) {
  // The id must start with "usb:", which open_transport has checked. From "usb:0a2b:03f0" this
  // leaves "0a2b", read as hexadecimal 0x0A2B.
  std::string_view text = device_id.substr(4);
  text = text.substr(0, text.find(':'));
  const auto value = parse_unsigned(text, 16, 0xFFFF);
  if (!value) return fail("err.usb_not_found");
  return static_cast<std::uint16_t>(*value);
}

Result<EsclTransport> open_transport(std::string_view device_id) { return open_transport(device_id, usb_open_device); }

Result<EsclTransport> open_transport(std::string_view device_id, const UsbOpener& open_usb) {
  if (!device_id.starts_with("usb:")) {
    auto client = VB_TRY(escl_http_client());
    return EsclTransport{EsclTransport::Network{std::move(client), std::string(device_id)}};
  }
  const std::uint16_t product_id = VB_TRY(usb_product_id(device_id));
  auto scanner = open_usb(product_id);
  if (scanner) return EsclTransport{EsclTransport::Usb{std::move(*scanner), std::string(USB_ESCL_BASE)}};
  const auto model = hp_scanjet_model_name(product_id);
  // Other failures, or a model not in the table, end here. If the local search finds nothing
  // either, the caller still gets the USB error.
  if (!scanner.error().starts_with("err.usb_claim") || !model) return fail(scanner.error());
  if (auto local = find_local_service(*model)) return std::move(*local);
  return fail(scanner.error());
}

namespace {

bool visible_ascii_or_tab(std::string_view value) {
  for (unsigned char c : value) {
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  }
  return true;
}

Result<EsclResponse> network_request(EsclTransport::Network& network, std::string_view method, std::string_view url,
                                     std::optional<std::string_view> body) {
  // A URL that does not parse never reaches the wire, and a password in it
  // never reaches an error text.
  const auto shown = display_url(url);
  if (!shown) return fail("builder error");
  http::Request request;
  // The match is case-sensitive, and a method other than these two goes out as GET.
  request.method = method == "DELETE" ? "DELETE" : method == "POST" ? "POST" : "GET";
  request.url = VB_TRY(normalize_url(url));
  if (body) {
    request.headers.push_back({"Content-Type", "text/xml"});
    request.body = std::string(*body);
  }
  auto reply = network.client.send(request);
  if (!reply) {
    // The URL is replaced before text() is called, so the message carries the display form.
    http::Error error = std::move(reply).error();
    error.url = *shown;
    return fail(error.text());
  }
  EsclResponse response;
  // An HTTP error status is still a response for the caller to judge; only a failed send becomes
  // an error.
  response.status = static_cast<std::uint16_t>(reply->status);
  // A Location with other bytes is left out, and the rest of the response stands.
  if (const std::string* location = reply->header("Location"); location && visible_ascii_or_tab(*location)) {
    response.location = *location;
  }
  response.body = std::move(reply->body);
  return response;
}

}  // namespace

Result<EsclResponse> escl_request(EsclTransport& transport, std::string_view method, std::string_view url,
                                  std::optional<std::string_view> body) {
  if (auto* network = std::get_if<EsclTransport::Network>(&transport.via)) {
    return network_request(*network, method, url, body);
  }
  auto& usb = std::get<EsclTransport::Usb>(transport.via);
  const std::string target = VB_TRY(request_target(url));
  return usb_http_exchange(usb.scanner, method, target, body, USB_EXCHANGE_TIMEOUT);
}

}  // namespace vb
