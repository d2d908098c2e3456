// eSCL over USB against a scanner simulated by umockdev.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "escl/escl_transport.hpp"
#include "escl/fetch_capabilities.hpp"
#include "escl_sim_process.hpp"
#include "integration/usb/fake_usb_scanner.hpp"
#include "usb/usb_device_list.hpp"
#include "usb/usb_open_device.hpp"

namespace {

// The chunk sizes are hex: 0x20, 0x2b and 0x19 are 32, 43 and 25 bytes. The cuts fall inside the
// tag names MakeAndModel and Adf, so the model and the feeder are found only if the chunks are
// joined before parsing.
const std::string capabilities_reply =
    "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
    "20\r\n<ScannerCapabilities><MakeAndMod\r\n"
    "2b\r\nel>HP ScanJet Pro 2000 s2</MakeAndModel><Ad\r\n"
    "19\r\nf/></ScannerCapabilities>\r\n0\r\n\r\n";

TEST(UsbUnderUmockdev, OpensInterfaceOneFirstAndCarriesExchanges) {
  FakeUsbScanner scanner(0x5A05, "HP ScanJet Pro 2000 s2");
  scanner.answer("/eSCL/ScannerCapabilities", capabilities_reply);
  // The id gives the product first and the vendor second, both in hex.
  const auto capabilities = vb::fetch_capabilities("usb:5a05:03f0");
  ASSERT_TRUE(capabilities) << capabilities.error();
  EXPECT_EQ(capabilities->model, "HP ScanJet Pro 2000 s2");
  EXPECT_EQ(capabilities->sources, std::vector<std::string>{"Feeder"});
  EXPECT_EQ(scanner.claims(), std::vector<int>{1});
  const auto requests = scanner.requests();
  // The first request is the probe made while opening; the second goes over the same claimed
  // interface, since only one claim was recorded.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], "GET /eSCL/ScannerStatus HTTP/1.1\r\nHost: localhost\r\n\r\n");
  EXPECT_EQ(requests[1], "GET /eSCL/ScannerCapabilities HTTP/1.1\r\nHost: localhost\r\n\r\n");

  // Product names come from sysfs, without opening the device.
  const auto devices = vb::list_usb_devices();
  ASSERT_TRUE(devices) << devices.error();
  ASSERT_EQ(devices->size(), 1u);
  EXPECT_EQ((*devices)[0].vendor_id, 0x03F0);
  EXPECT_EQ((*devices)[0].product_id, 0x5A05);
  EXPECT_EQ((*devices)[0].product_name, "HP ScanJet Pro 2000 s2");
}

TEST(UsbUnderUmockdev, SilentInterfaceTimesOutAndTheOtherIsTried) {
  FakeUsbScanner scanner(0x5A05, "HP ScanJet Pro 2000 s2");
  // The claim on interface 1 succeeds but its probe gets no answer, so opening has to move on to
  // interface 0.
  scanner.set(1, {.silent = true});
  auto opened = vb::usb_open_device(0x5A05);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(scanner.claims(), (std::vector<int>{1, 0}));

  // Interface 0 is already open and falls silent only now, so the timeout comes from the exchange
  // and not from opening.
  scanner.set(0, {.silent = true});
  const auto reply = vb::usb_http_exchange(*opened, "GET", "/eSCL/ScannerStatus", std::nullopt, std::chrono::milliseconds(300));
  EXPECT_EQ(reply.error(), "err.usb_timeout");
}

// One test holds port 60003 for both cases, so parallel runs never share it.
TEST(UsbUnderUmockdev, ClaimFailuresAndTheLocalPortFallback) {
  {
    FakeUsbScanner scanner(0x5A05, "HP ScanJet Pro 2000 s2");
    scanner.set(0, {.claim_errno = EBUSY});
    scanner.set(1, {.claim_errno = EBUSY});
    EXPECT_EQ(vb::usb_open_device(0x5A05).error(), "err.usb_claim:Resource busy");

    // With both interfaces busy, a local service that reports the same model takes over, and the
    // transport becomes a network one.
    EsclSim sim({"--port", "60003", "--model", "HP ScanJet Pro 2000 s2"});
    ASSERT_FALSE(sim.base().empty()) << "port 60003 is taken";
    auto transport = vb::open_transport("usb:5a05:03f0");
    ASSERT_TRUE(transport) << transport.error();
    EXPECT_EQ(transport->base(), "http://localhost:60003/eSCL");
    EXPECT_TRUE(std::holds_alternative<vb::EsclTransport::Network>(transport->via));

    // The model must match: this service is no N4000, so the claim error stays.
    const vb::UsbOpener held = [](std::uint16_t) -> vb::Result<vb::UsbTransport> { return vb::fail("err.usb_claim:Resource busy"); };
    // The injected opener supplies the claim error, so no 0x5C05 device has to be simulated.
    EXPECT_EQ(vb::open_transport("usb:5c05:03f0", held).error(), "err.usb_claim:Resource busy");
  }
  {
    // A model outside the table keeps its claim error and probes no port.
    FakeUsbScanner scanner(0x1234, "Scanner X");
    scanner.set(0, {.claim_errno = EBUSY});
    scanner.set(1, {.claim_errno = EBUSY});
    // The simulator listens under the matching name, so an empty request list shows that the port
    // was never asked, not that its answer was turned down.
    EsclSim sim({"--port", "60003", "--model", "Scanner X"});
    ASSERT_FALSE(sim.base().empty()) << "port 60003 is taken";
    EXPECT_EQ(vb::open_transport("usb:1234:03f0").error(), "err.usb_claim:Resource busy");
    EXPECT_TRUE(sim.requests().empty());
  }
}

TEST(UsbUnderUmockdev, MissingDevices) {
  FakeUsbScanner scanner(0x5A05, "HP ScanJet Pro 2000 s2");
  // No id at all, a digit that is not hex, and a well-formed id of a product that is not plugged
  // in.
  for (const char* id : {"usb:", "usb:5g05:03f0", "usb:5b05:03f0"}) {
    EXPECT_EQ(vb::open_transport(id).error(), "err.usb_not_found") << id;
  }
  // The scanner that is present must not be claimed while another one is looked for.
  EXPECT_TRUE(scanner.claims().empty());
}

}  // namespace
