// The eSCL client against the simulated scanner over HTTP and HTTPS.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "escl/capabilities.hpp"
#include "escl/escl_transport.hpp"
#include "escl/fetch_capabilities.hpp"
#include "integration/escl/escl_sim_process.hpp"

namespace {

TEST(CapabilitiesOverNetwork, ReadsWhatTheSimulatorOffers) {
  EsclSim sim({"--model", "HP ScanJet Pro 3000 s4", "--resolutions", "600,300,300,150", "--color-modes",
               "RGB24,Grayscale8,RGB24", "--platen-max", "2550x3508", "--feeder-max", "2550x4200", "--min", "100x150"});
  ASSERT_FALSE(sim.base().empty());
  const auto answer = vb::capabilities_task(sim.base());
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->dump(),
            R"({"model":"HP ScanJet Pro 3000 s4","sources":["Platen","Feeder"],"duplex":true,)"
            R"("color_modes":["RGB24","Grayscale8"],"resolutions":[150,300,600],"formats":["image/jpeg","image/png"],)"
            R"("format_ext":false,"max":{"Feeder":[2550,4200],"Platen":[2550,3508]},)"
            R"("min":{"Feeder":[100,150],"Platen":[100,150]},"adf_rotated":false,"adf_center":true})");
  const auto requests = sim.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["method"], "GET");
  EXPECT_EQ(requests[0]["target"], "/eSCL/ScannerCapabilities");
}

TEST(CapabilitiesOverNetwork, FeederPositionAndSimplexScanner) {
  EsclSim sim({"--model", "Canon iR-ADV C5535", "--sources", "feeder", "--no-duplex", "--image-position", "Left"});
  ASSERT_FALSE(sim.base().empty());
  const auto capabilities = vb::fetch_capabilities(sim.base());
  ASSERT_TRUE(capabilities) << capabilities.error();
  EXPECT_EQ(capabilities->sources, std::vector<std::string>{"Feeder"});
  EXPECT_FALSE(capabilities->duplex);
  EXPECT_TRUE(capabilities->adf_rotated);
  EXPECT_FALSE(capabilities->adf_center);
}

TEST(CapabilitiesOverNetwork, HttpsWithSelfSignedCertificate) {
  EsclSim sim({"--https", "--model", "Secure Scanner"});
  ASSERT_TRUE(sim.base().starts_with("https://")) << sim.base();
  const auto capabilities = vb::fetch_capabilities(sim.base());
  ASSERT_TRUE(capabilities) << capabilities.error();
  EXPECT_EQ(capabilities->model, "Secure Scanner");
}

TEST(CapabilitiesOverNetwork, FailureTexts) {
  EsclSim sim({"--capabilities-status", "503"});
  ASSERT_FALSE(sim.base().empty());
  EXPECT_EQ(vb::fetch_capabilities(sim.base()).error(), "HTTP 503");

  EXPECT_EQ(vb::fetch_capabilities("http://127.0.0.1:1/eSCL").error(),
            "error sending request for url (http://127.0.0.1:1/eSCL/ScannerCapabilities)");
  // A typed password never reaches the text; a default port is not written.
  EXPECT_EQ(vb::fetch_capabilities("http://scan:secret@127.0.0.1:1/eSCL").error(),
            "error sending request for url (http://scan@127.0.0.1:1/eSCL/ScannerCapabilities)");
  EXPECT_EQ(vb::fetch_capabilities("http://127.0.0.1:80/eSCL").error(),
            "error sending request for url (http://127.0.0.1/eSCL/ScannerCapabilities)");
  EXPECT_EQ(vb::fetch_capabilities("not a url").error(), "builder error");
  // Only http and https reach the network.
  EXPECT_EQ(vb::fetch_capabilities("file:///etc/eSCL").error(), "builder error for url (file:///etc/eSCL/ScannerCapabilities)");
}

TEST(EsclRequest, HeadersMethodsAndLocation) {
  EsclSim sim({});
  ASSERT_FALSE(sim.base().empty());
  auto transport = vb::open_transport(sim.base());
  ASSERT_TRUE(transport) << transport.error();
  const std::string settings =
      "<scan:ScanSettings xmlns:scan=\"http://schemas.hp.com/imaging/escl/2011/05/03\" "
      "xmlns:pwg=\"http://www.pwg.org/schemas/2010/12/sm\"><pwg:InputSource>Platen</pwg:InputSource>"
      "<scan:XResolution>75</scan:XResolution></scan:ScanSettings>";
  const auto created = vb::escl_request(*transport, "POST", sim.base() + "/ScanJobs", settings);
  ASSERT_TRUE(created) << created.error();
  EXPECT_EQ(created->status, 201);
  EXPECT_EQ(created->location, "/eSCL/ScanJobs/1");

  const auto page = vb::escl_request(*transport, "GET", sim.base() + "/ScanJobs/1/NextDocument", std::nullopt);
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(page->status, 200);
  EXPECT_TRUE(page->body.starts_with("\xFF\xD8\xFF"));
  EXPECT_EQ(vb::escl_request(*transport, "GET", sim.base() + "/ScanJobs/1/NextDocument", std::nullopt)->status, 404);
  EXPECT_EQ(vb::escl_request(*transport, "DELETE", sim.base() + "/ScanJobs/1", std::nullopt)->status, 200);
  // Any other method text goes out as GET.
  EXPECT_EQ(vb::escl_request(*transport, "PATCH", sim.base() + "/ScannerStatus", std::nullopt)->status, 200);

  const auto requests = sim.requests();
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[0]["method"], "POST");
  EXPECT_EQ(requests[0]["headers"]["Content-Type"], "text/xml");
  EXPECT_EQ(requests[0]["body"], settings);
  EXPECT_FALSE(requests[1]["headers"].contains("Content-Type"));
  EXPECT_EQ(requests[3]["method"], "DELETE");
  EXPECT_FALSE(requests[3]["headers"].contains("Content-Type"));
  EXPECT_EQ(requests[4]["method"], "GET");
}

TEST(EsclRequest, LocationOutsideVisibleAsciiIsDropped) {
  EsclSim sim({"--location", "invalid"});
  ASSERT_FALSE(sim.base().empty());
  auto transport = vb::open_transport(sim.base());
  ASSERT_TRUE(transport);
  const auto created = vb::escl_request(*transport, "POST", sim.base() + "/ScanJobs", "<ScanSettings/>");
  ASSERT_TRUE(created) << created.error();
  EXPECT_EQ(created->status, 201);
  EXPECT_FALSE(created->location.has_value());
}

TEST(EsclRequest, ConnectionDroppedMidBody) {
  EsclSim sim({"--drop-page", "1"});
  ASSERT_FALSE(sim.base().empty());
  auto transport = vb::open_transport(sim.base());
  ASSERT_TRUE(transport);
  ASSERT_EQ(vb::escl_request(*transport, "POST", sim.base() + "/ScanJobs", "<ScanSettings/>")->status, 201);
  const std::string url = sim.base() + "/ScanJobs/1/NextDocument";
  EXPECT_EQ(vb::escl_request(*transport, "GET", url, std::nullopt).error(),
            "request or response body error for url (" + url + ")");
}

TEST(LocalPortFallback, FindsTheModelOnALocalPortAndIgnoresItsStatus) {
  // Another program holds the scanner; its service answers 404 with a valid
  // document. Port 60000 is probed first, so no other test's service on a
  // higher port is ever asked.
  EsclSim sim({"--port", "60000", "--model", "HP ScanJet Pro 3000 s4", "--capabilities-status", "404"});
  ASSERT_FALSE(sim.base().empty()) << "port 60000 is taken";
  int opened = 0;
  const vb::UsbOpener held = [&](std::uint16_t) -> vb::Result<vb::UsbTransport> {
    ++opened;
    return vb::fail("err.usb_claim:Resource busy");
  };
  auto transport = vb::open_transport("usb:5b05:03f0", held);
  ASSERT_TRUE(transport) << transport.error();
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(std::holds_alternative<vb::EsclTransport::Network>(transport->via));
  EXPECT_EQ(transport->base(), "http://localhost:60000/eSCL");
  const auto capabilities = vb::escl_request(*transport, "GET", transport->base() + "/ScannerCapabilities", std::nullopt);
  ASSERT_TRUE(capabilities) << capabilities.error();
  EXPECT_EQ(capabilities->status, 404);

  // A model outside the table, and an error other than a claim failure, keep their error.
  EXPECT_EQ(vb::open_transport("usb:1234:03f0", held).error(), "err.usb_claim:Resource busy");
  const vb::UsbOpener broken = [](std::uint16_t) -> vb::Result<vb::UsbTransport> { return vb::fail("err.usb_open:Access denied"); };
  EXPECT_EQ(vb::open_transport("usb:5b05", broken).error(), "err.usb_open:Access denied");
}

}  // namespace
