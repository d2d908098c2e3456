/*
 * Pins down how scanner ids and eSCL URLs are read. USB ids go first to the parser alone, then
 * through open_transport with a lambda opener that records the product number and fails, so no
 * device is needed. The model table is checked by position and by lookup, and the URL helpers by
 * comparing whole strings.
 */
#include <gtest/gtest.h>

#include "escl/escl_transport.hpp"
#include "escl/escl_url.hpp"
#include "escl/hp_scanjet_models.hpp"

namespace {

TEST(UsbProductId, ReadsTheHexadecimalProductPart) {
  // The limit is on the value, not the digit count: "usb:10000" is one past 0xFFFF and fails,
  // while "usb:00000000005a05" passes on its leading zeros. One plus sign is accepted; a minus, a
  // blank, "0x" or a second plus is not.
  struct Case {
    const char* id;
    int product;  // -1: err.usb_not_found
  } cases[] = {
      {"usb:5a05:03f0", 0x5A05}, {"usb:5a05", 0x5A05}, {"usb:5A05:03f0", 0x5A05}, {"usb:+5a05", 0x5A05},
      {"usb:0", 0},              {"usb:ffff", 0xFFFF}, {"usb:", -1},              {"usb::03f0", -1},
      {"usb:5g05:03f0", -1},     {"usb:10000", -1},    {"usb:++5a05", -1},        {"usb:-5a05", -1},
      {"usb: 5a05", -1},         {"usb:0x5a05", -1},   {"usb:00000000005a05", 0x5A05},
  };
  for (const Case& c : cases) {
    const auto product = vb::usb_product_id(c.id);
    if (c.product < 0) {
      ASSERT_FALSE(product) << c.id;
      EXPECT_EQ(product.error(), "err.usb_not_found") << c.id;
    } else {
      ASSERT_TRUE(product) << c.id;
      EXPECT_EQ(*product, c.product) << c.id;
    }
  }
}

TEST(OpenTransport, UsbIdsGoToTheUsbOpener) {
  std::vector<std::uint16_t> asked;
  const vb::UsbOpener opener = [&](std::uint16_t product) -> vb::Result<vb::UsbTransport> {
    asked.push_back(product);
    return vb::fail("err.usb_not_found");
  };
  EXPECT_EQ(vb::open_transport("usb:5g05:03f0", opener).error(), "err.usb_not_found");
  EXPECT_EQ(vb::open_transport("usb:", opener).error(), "err.usb_not_found");
  // The opener returns the same error as a malformed id, so only the empty list proves that it was
  // never called.
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(vb::open_transport("usb:5e05:03f0", opener).error(), "err.usb_not_found");
  EXPECT_EQ(asked, std::vector<std::uint16_t>{0x5E05});
  // Only the exact lower-case prefix marks a USB device; anything else is a base URL.
  const auto network = vb::open_transport("USB:5a05", opener);
  ASSERT_TRUE(network);
  EXPECT_EQ(network->base(), "USB:5a05");
  // Still the one entry from "usb:5e05:03f0", so the upper-case id did not reach the opener.
  EXPECT_EQ(asked.size(), 1u);
}

TEST(HpScanjetModels, TableInOrder) {
  ASSERT_EQ(vb::HP_SCANJET_MODELS.size(), 5u);
  EXPECT_EQ(vb::HP_SCANJET_MODELS[0].product_id, 0x5A05);
  EXPECT_EQ(vb::hp_scanjet_model_name(0x5E05), "HP ScanJet Flow N7000 snw1");
  EXPECT_FALSE(vb::hp_scanjet_model_name(0x1234));
}

TEST(EsclUrl, NormalFormTargetsAndReferences) {
  // A port is dropped only when it is the scheme's default, and an empty path becomes "/".
  EXPECT_EQ(*vb::normalize_url("http://10.0.0.7:80/eSCL"), "http://10.0.0.7/eSCL");
  EXPECT_EQ(*vb::normalize_url("https://scanner:443/eSCL"), "https://scanner/eSCL");
  EXPECT_EQ(*vb::normalize_url("https://scanner:8443/eSCL"), "https://scanner:8443/eSCL");
  EXPECT_EQ(*vb::normalize_url("http://10.0.0.7"), "http://10.0.0.7/");
  // The password is removed for display, but the user name stays.
  EXPECT_EQ(*vb::display_url("http://me:pw@10.0.0.7/eSCL"), "http://me@10.0.0.7/eSCL");
  EXPECT_FALSE(vb::normalize_url("/eSCL/ScanJobs"));

  EXPECT_EQ(*vb::request_target("http://localhost/eSCL/ScanJobs/7/NextDocument?x=1&y=2#frag"),
            "/eSCL/ScanJobs/7/NextDocument?x=1&y=2");
  EXPECT_EQ(*vb::request_target("http://localhost/eSCL/ScannerStatus#frag"), "/eSCL/ScannerStatus");
  EXPECT_FALSE(vb::request_target("no url"));

  const std::string base = "http://localhost/eSCL";
  EXPECT_EQ(*vb::resolve_url(base, "/eSCL/ScanJobs/42/"), "http://localhost/eSCL/ScanJobs/42/");
  EXPECT_EQ(*vb::resolve_url(base, "http://10.0.0.7:80/eSCL/ScanJobs/1"), "http://10.0.0.7/eSCL/ScanJobs/1");
  EXPECT_EQ(*vb::resolve_url("http://h:8080/eSCL/", "ScanJobs/3"), "http://h:8080/eSCL/ScanJobs/3");
  EXPECT_EQ(*vb::resolve_url(base, "ScanJobs/3"), "http://localhost/ScanJobs/3");
  // An empty or fragment-only reference names the base, not the server root.
  for (const char* same : {"", "#", "#job"}) {
    EXPECT_EQ(*vb::resolve_url("http://h:8080/eSCL/ScanJobs/7", same), "http://h:8080/eSCL/ScanJobs/7") << same;
  }
  EXPECT_EQ(*vb::resolve_url("http://h/eSCL/", "ScanJobs/3#x"), "http://h/eSCL/ScanJobs/3");
}

}  // namespace
