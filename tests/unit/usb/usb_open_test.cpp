/*
 * Checks how a scanner is opened over USB: which usbscan paths are tried and in what order, how
 * system error codes and timeouts are translated, and when the search goes on from still-image
 * interfaces to WinUSB. A scripted backend records the paths it is asked to open, and a counting
 * function takes the place of the WinUSB phase. Together they show the order and number of
 * attempts without hardware.
 */
#include <gtest/gtest.h>

#include <map>

#include "unit/usb/fake_channel.hpp"
#include "usb/still_image.hpp"
#include "usb/usb_open_device.hpp"

namespace {

using namespace std::chrono_literals;

TEST(SelectUsbscanPaths, InterfaceOneFirstAndOnlyWithAnInterfacePart) {
  const std::vector<std::string> paths = {
      R"(\\?\usb#vid_03f0&pid_5a05&mi_00#7&1#{6bdd1fc6-810f-11d0-bec7-08002be2092f})",
      R"(\\?\USB#VID_03F0&PID_5A05&MI_01#7&2#{6BDD1FC6-810F-11D0-BEC7-08002BE2092F})",
      R"(\\?\usb#vid_03f0&pid_5a05#single#{6bdd1fc6-810f-11d0-bec7-08002be2092f})",
      R"(\\?\usb#vid_03f0&pid_5b05&mi_01#other#{6bdd1fc6-810f-11d0-bec7-08002be2092f})",
      R"(\\?\usb#vid_03f0&pid_5a05&mi_02#third#{6bdd1fc6-810f-11d0-bec7-08002be2092f})",
      R"(\\?\usb#vid_03f0&pid_5a05&mi_01#second#{6bdd1fc6-810f-11d0-bec7-08002be2092f})",
  };
  // Both mi_01 paths come first in their listed order, then mi_00. Left out are the path with no
  // mi_ part, the mi_02 one and the one for another product. paths[1] is in upper case, so
  // matching ignores case, yet the path is returned as it was listed.
  EXPECT_EQ(vb::select_usbscan_paths(paths, 0x5A05), (std::vector<std::string>{paths[1], paths[5], paths[0]}));
  EXPECT_EQ(vb::select_usbscan_paths(paths, 0x5B05), std::vector<std::string>{paths[3]});
  EXPECT_TRUE(vb::select_usbscan_paths(paths, 0x5C05).empty());
}

TEST(Usbscan, ErrorTextsAndTimeouts) {
  // Codes 5 and 32 share the claim error and lose their number; code 2 gives the open error with
  // the number appended.
  EXPECT_EQ(vb::usbscan_open_error(5), "err.usb_claim:usbscan");
  EXPECT_EQ(vb::usbscan_open_error(32), "err.usb_claim:usbscan");
  EXPECT_EQ(vb::usbscan_open_error(2), "err.usb_open:usbscan 2");

  // The first value is the timeout in whole seconds, cut down but never below 1: 500 ms gives 1
  // and 5.9 s gives 5. The other two stay at 30 whatever the timeout.
  EXPECT_EQ(vb::usbscan_timeouts(120s), (std::array<std::uint32_t, 3>{120, 30, 30}));
  EXPECT_EQ(vb::usbscan_timeouts(500ms), (std::array<std::uint32_t, 3>{1, 30, 30}));
  EXPECT_EQ(vb::usbscan_timeouts(5s + 900ms), (std::array<std::uint32_t, 3>{5, 30, 30}));

  // The same code 121 is a timeout or an I/O error depending on the time spent: 119.6 s of 120 s
  // is close enough, 119.4 s is not.
  EXPECT_EQ(vb::usbscan_read_error(119600ms, 120s, 121), "err.usb_timeout");
  EXPECT_EQ(vb::usbscan_read_error(119400ms, 120s, 121), "err.usb_io:ReadFile 121");
  EXPECT_EQ(vb::usbscan_read_error(3s, 120s, 31), "err.usb_io:ReadFile 31");
}

// Still-image interfaces whose opening fails or answers as scripted.
struct FakeStillImage final : vb::StillImageBackend {
  std::vector<std::string> paths;
  std::map<std::string, vb::Result<std::string>> replies;  // path -> probe reply, or the open error
  std::vector<std::string> opened;

  std::vector<std::string> list_still_image_interfaces() override { return paths; }
  vb::Result<std::unique_ptr<vb::UsbChannel>> open_usbscan_device(const std::string& path) override {
    // Recorded before the outcome is known, so failed openings show up in the order too.
    opened.push_back(path);
    // at() throws for a path with no entry, so a test has to script each path that may be opened.
    const auto& reply = replies.at(path);
    if (!reply) return vb::fail(reply.error());
    auto channel = std::make_unique<FakeChannel>();
    channel->shared->reads = {*reply};
    return channel;
  }
};

// With no length announced the body is empty, so this single read completes a probe.
const std::string ok = "HTTP/1.1 200 OK\r\n\r\n";
const std::string p0 = "usb#vid_03f0&pid_5a05&mi_00#a";
const std::string p1 = "usb#vid_03f0&pid_5a05&mi_01#b";

// The lambda copies the pointer, not the counter, so the caller's int must outlive the returned
// phase.
vb::WinUsbPhase winusb_fails(std::string error, bool final, int* calls) {
  return [=](std::uint16_t) {
    ++*calls;
    return vb::WinUsbOutcome{std::nullopt, error, final};
  };
}

TEST(UsbOpenDevice, StillImagePathAnsweringTheProbeWins) {
  FakeStillImage still;
  still.paths = {p0, p1};
  still.replies = {{p0, ok}, {p1, std::string("HTTP/1.1 503 x\r\n\r\n")}};
  int calls = 0;
  const auto opened = vb::usb_open_device_with(0x5A05, still, winusb_fails("err.usb_no_interface", false, &calls));
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->kind(), vb::UsbTransport::Kind::StillImage);
  // p0 is listed first, but p1 is interface one and is tried first; its 503 fails the probe and
  // the search moves on to p0.
  EXPECT_EQ(still.opened, (std::vector<std::string>{p1, p0}));
  // Once a still-image path has answered, the WinUSB phase is not run at all.
  EXPECT_EQ(calls, 0);
}

TEST(UsbOpenDevice, ErrorPrecedence) {
  struct Case {
    const char* name;
    std::vector<std::string> paths;
    std::string still_error;
    std::string winusb_error;
    // Decides between two errors: a final WinUSB error replaces the still-image one, as in "device
    // missing". Without it the still-image error is reported if there is one, as in "driver holds
    // it".
    bool final;
    std::string expected;
  } cases[] = {
      {"driver holds it", {p1}, "err.usb_claim:usbscan", "err.usb_claim:Resource busy", false, "err.usb_claim:usbscan"},
      {"no still candidate", {}, "", "err.usb_claim:Resource busy", false, "err.usb_claim:Resource busy"},
      {"nothing anywhere", {}, "", "err.usb_no_interface", false, "err.usb_no_interface"},
      {"device missing", {p1}, "err.usb_claim:usbscan", "err.usb_not_found", true, "err.usb_not_found"},
      {"device unopenable", {p1}, "err.usb_claim:usbscan", "err.usb_open:Access denied", true, "err.usb_open:Access denied"},
      {"other interface only", {"usb#vid_03f0&pid_5a05#x"}, "err.usb_claim:usbscan", "err.usb_no_interface", false,
       "err.usb_no_interface"},
  };
  for (const Case& c : cases) {
    FakeStillImage still;
    still.paths = c.paths;
    // The path without an mi_ part gets a scripted error as well, but it is not a candidate, so
    // that error must not turn up in the result.
    for (const std::string& path : c.paths) still.replies.emplace(path, vb::fail(c.still_error));
    int calls = 0;
    const auto opened = vb::usb_open_device_with(0x5A05, still, winusb_fails(c.winusb_error, c.final, &calls));
    ASSERT_FALSE(opened) << c.name;
    EXPECT_EQ(opened.error(), c.expected) << c.name;
    EXPECT_EQ(calls, 1) << c.name;
  }
}

TEST(UsbOpenDevice, PlatformHasNoStillImageInterfaces) {
  // This asks the real backend of the platform the tests are built for, not the fake, so it fails
  // wherever such interfaces are listed.
  EXPECT_TRUE(vb::platform_still_image_backend().list_still_image_interfaces().empty());
}

}  // namespace
