/*
 * Covers how scanners are found and listed. Typed addresses become base URLs that are probed, mDNS
 * services and attached USB devices become list entries, and discover_devices joins the three in
 * that order. The outside world is reached only through a set of callables, so a fake can answer
 * for it and note what was asked. The conversions are tested alone first, then the joined list,
 * the overlap of browsing with probing, and the JSON form.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <chrono>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "escl/discovery.hpp"

namespace vb {
// GoogleTest finds this through the namespace of the argument, so it must stand in vb beside the
// type. In the unnamed namespace below it would be missed, and a failure would print raw bytes.
void PrintTo(const DiscoveredDevice& device, std::ostream* out) { *out << discovered_device_json(device).dump(); }
}  // namespace vb

namespace {

using vb::DiscoveredDevice;
using vb::ResolvedService;
using vb::UsbDeviceInfo;


TEST(NormalizeManualAddress, MakesTheEsclBaseUrl) {
  struct Case {
    std::string_view typed, base;
  } cases[] = {
      {"192.168.1.20", "http://192.168.1.20/eSCL"},
      {"  192.168.1.20/ ", "http://192.168.1.20/eSCL"},
      {"\xC2\xA0" "192.168.1.20\t", "http://192.168.1.20/eSCL"},
      {"http://192.168.1.20/eSCL/", "http://192.168.1.20/eSCL"},
      {"https://scanner:8443/ESCL", "https://scanner:8443/ESCL"},
      {"http://scanner/eScL///", "http://scanner/eScL"},
      {"Scanner.Local:8080", "http://Scanner.Local:8080/eSCL"},
      {"http://host/base", "http://host/base/eSCL"},
      {"ftp://x", "ftp://x/eSCL"},
      {"", "http:///eSCL"},
      {"  //  ", "http:///eSCL"},
  };
  for (const Case& c : cases) EXPECT_EQ(vb::normalize_manual_address(c.typed), c.base) << c.typed;
}

ResolvedService service(std::string type, std::string name, std::vector<std::string> addresses, std::uint16_t port,
                        std::vector<std::string> txt) {
  return ResolvedService{std::move(type), std::move(name), std::move(addresses), port, std::move(txt)};
}

TEST(EsclDevicesFromServices, BuildsIdsAndNamesFromTxt) {
  // The key rs gives the path, with its outer slashes cut and one put in front: "//scan/eSCL//"
  // ends up as "/scan/eSCL". A key that is present but empty differs from a missing one: an empty
  // rs gives "/", no rs gives "/eSCL".
  struct Case {
    const char* what;
    ResolvedService service;
    std::string id, name;
  } cases[] = {
      {"rs and ty", service("_uscan._tcp", "hp1", {"10.0.0.7"}, 80, {"rs=/eSCL/", "ty=Office Scanner"}),
       "http://10.0.0.7:80/eSCL", "Office Scanner (10.0.0.7)"},
      {"empty rs", service("_uscan._tcp", "hp1", {"10.0.0.7"}, 80, {"rs=", "ty=X"}), "http://10.0.0.7:80/", "X (10.0.0.7)"},
      {"rs without value", service("_uscan._tcp", "hp1", {"10.0.0.7"}, 80, {"rs"}), "http://10.0.0.7:80/",
       "hp1 (10.0.0.7)"},
      {"no rs, no ty", service("_uscan._tcp", "Scanner.2nd \\ floor", {"10.0.0.7"}, 8080, {"note=x"}),
       "http://10.0.0.7:8080/eSCL", "Scanner.2nd \\ floor (10.0.0.7)"},
      {"keys in any case", service("_uscans._tcp", "n", {"10.0.0.8"}, 443, {"RS=//scan/eSCL//", "Ty=Big One"}),
       "https://10.0.0.8:443/scan/eSCL", "Big One (10.0.0.8)"},
      {"first key counts", service("_uscan._tcp", "n", {"10.0.0.9"}, 80, {"rs=a", "rs=b", "ty=1", "TY=2"}),
       "http://10.0.0.9:80/a", "1 (10.0.0.9)"},
      {"value not UTF-8", service("_uscan._tcp", "n", {"10.0.0.9"}, 80, {"rs=\xFF" "x", "ty=\xC3"}),
       "http://10.0.0.9:80/", " (10.0.0.9)"},
      {"ty without value", service("_uscan._tcp", "n", {"10.0.0.9"}, 80, {"ty"}), "http://10.0.0.9:80/eSCL",
       " (10.0.0.9)"},
      {"value with =", service("_uscan._tcp", "n", {"10.0.0.9"}, 80, {"ty=a=b"}), "http://10.0.0.9:80/eSCL",
       "a=b (10.0.0.9)"},
      {"first address", service("_uscan._tcp", "n", {"10.0.0.1", "10.0.0.2"}, 80, {}), "http://10.0.0.1:80/eSCL",
       "n (10.0.0.1)"},
  };
  for (const Case& c : cases) {
    // Each service is passed alone, so the rule that lists a host once cannot hide the result of a
    // case.
    const auto devices = vb::escl_devices_from_services(std::span(&c.service, 1));
    ASSERT_EQ(devices.size(), 1u) << c.what;
    EXPECT_EQ(devices[0], (DiscoveredDevice{c.id, c.name, "escl", true})) << c.what;
  }
}

TEST(EsclDevicesFromServices, ListsAHostOnceAndSkipsServicesWithoutIpv4) {
  const std::vector<ResolvedService> services{
      service("_uscans._tcp", "a", {"10.0.0.7"}, 443, {"ty=A"}),
      service("_uscan._tcp", "a", {"10.0.0.7"}, 80, {"ty=A"}),
      service("_uscan._tcp", "b", {}, 80, {"ty=B"}),
      service("_uscan._tcp", "c", {"10.0.0.70"}, 80, {"ty=C"}),
      service("_uscan._tcp", "d", {"10.0.0.7"}, 8080, {"ty=D", "rs=other"}),
  };
  EXPECT_EQ(vb::escl_devices_from_services(services), (std::vector<DiscoveredDevice>{
                                                          {"https://10.0.0.7:443/eSCL", "A (10.0.0.7)", "escl", true},
                                                          {"http://10.0.0.70:80/eSCL", "C (10.0.0.70)", "escl", true},
                                                      }));
}

TEST(UsbScannerDevices, ListsHpDevicesAndServesTheTableModels) {
  // Only vendor 0x03F0 is listed. The id puts the product before the vendor in four lower-case hex
  // digits each: 0x5A05 gives "usb:5a05:03f0". A model from the table takes its name from there,
  // whatever it reports, and is supported. The others keep the reported name, or a bare vendor
  // name when that is missing or empty.
  const std::vector<UsbDeviceInfo> attached{
      {0x03F0, 0x5A05, "whatever it reports"},
      {0x046D, 0xC52B, "Unifying Receiver"},
      {0x03F0, 0x1234, "Scanner X"},
      {0x03F0, 0x0001, std::nullopt},
      {0x03F0, 0x5E05, std::nullopt},
      {0x03F0, 0xABCD, ""},
      {0x03F0, 0x0002, "Bad \xFF name"},
  };
  // In the last entry the byte FF, which UTF-8 does not allow, has become the replacement
  // character EF BF BD.
  EXPECT_EQ(vb::usb_scanner_devices(attached),
            (std::vector<DiscoveredDevice>{
                {"usb:5a05:03f0", "HP ScanJet Pro 2000 s2 (USB)", "usb", true},
                {"usb:1234:03f0", "Scanner X (USB)", "usb", false},
                {"usb:0001:03f0", "HP (USB)", "usb", false},
                {"usb:5e05:03f0", "HP ScanJet Flow N7000 snw1 (USB)", "usb", true},
                {"usb:abcd:03f0", "HP (USB)", "usb", false},
                {"usb:0002:03f0", "Bad \xEF\xBF\xBD name (USB)", "usb", false},
            }));
}

// Fakes of the three outside sources, recording what was asked.
struct FakeWorld {
  std::map<std::string, vb::Result<vb::Capabilities>> answers;  // by device id
  std::vector<std::string> probed;
  std::vector<DiscoveredDevice> announced;
  vb::Result<std::vector<UsbDeviceInfo>> usb = std::vector<UsbDeviceInfo>{};

  // The callables hold a pointer to this object, so it must outlive them and stay in place. They
  // read announced and usb when called, not when handed out.
  vb::DiscoverySources sources() {
    return {
        .probe =
            [this](std::string_view id) -> vb::Result<vb::Capabilities> {
          // Noted before the lookup, so failed probes and repeated ones are listed too.
          probed.emplace_back(id);
          const auto found = answers.find(std::string(id));
          // An id without a prepared answer behaves like a device that cannot be reached.
          if (found == answers.end()) return vb::fail("error sending request for url (" + std::string(id) + ")");
          return found->second;
        },
        .browse_mdns =
[this] { return announced; },
        .list_usb = [this] { return usb; },
    };
  }
};

vb::Capabilities model(std::string name) {
  vb::Capabilities capabilities;
  capabilities.model = std::move(name);
  return capabilities;
}

TEST(DiscoverDevices, TypedAddressesThenAnnouncedThenUsb) {
  FakeWorld world;
  world.answers.emplace("http://10.0.0.7/eSCL", model("ScanJet X"));
  world.answers.emplace("http://10.0.0.8/eSCL", model(""));
  world.answers.emplace("http://10.0.0.9/eSCL", vb::fail("HTTP 503"));
  // The first entry is a typed device again, but its id carries ":80" and so both stay. The second
  // has exactly the id of a typed one and is dropped.
  world.announced = {
      {"http://10.0.0.7:80/eSCL", "ScanJet X (10.0.0.7)", "escl", true},
      {"http://10.0.0.8/eSCL", "Same id as typed (10.0.0.8)", "escl", true},
      {"http://10.0.0.20:80/eSCL", "Other (10.0.0.20)", "escl", true},
  };
  // The second device has the same product number under another vendor, so it must not be listed.
  world.usb = std::vector<UsbDeviceInfo>{{0x03F0, 0x5B05, std::nullopt}, {0x1234, 0x5B05, std::nullopt}};

  // The first two are the same address in two spellings. Each is probed and listed: typed entries
  // are not merged with each other.
  const std::vector<std::string> manual{" 10.0.0.7/ ", "10.0.0.7", "10.0.0.8", "10.0.0.9", "10.0.0.10"};
  const auto devices = vb::discover_devices(manual, world.sources());
  EXPECT_EQ(world.probed, (std::vector<std::string>{"http://10.0.0.7/eSCL", "http://10.0.0.7/eSCL",
                                                    "http://10.0.0.8/eSCL", "http://10.0.0.9/eSCL",
                                                    "http://10.0.0.10/eSCL"}));
  // With a model the name is the model plus the text just as typed, outer blanks and slash
  // included; without one it is the typed text alone. A failed probe keeps the entry but marks it
  // unsupported.
  EXPECT_EQ(devices, (std::vector<DiscoveredDevice>{
                         {"http://10.0.0.7/eSCL", "ScanJet X ( 10.0.0.7/ )", "escl", true},
                         {"http://10.0.0.7/eSCL", "ScanJet X (10.0.0.7)", "escl", true},
                         {"http://10.0.0.8/eSCL", "10.0.0.8", "escl", true},
                         {"http://10.0.0.9/eSCL", "10.0.0.9", "escl", false},
                         {"http://10.0.0.10/eSCL", "10.0.0.10", "escl", false},
                         {"http://10.0.0.7:80/eSCL", "ScanJet X (10.0.0.7)", "escl", true},
                         {"http://10.0.0.20:80/eSCL", "Other (10.0.0.20)", "escl", true},
                         {"usb:5b05:03f0", "HP ScanJet Pro 3000 s4 (USB)", "usb", true},
                     }));
}

TEST(DiscoverDevices, FailedUsbListAndNoAnnouncementsLeaveTheTypedEntries) {
  FakeWorld world;
  world.usb = vb::fail("udev is not available");
  const std::vector<std::string> manual{"10.0.0.9"};
  // A failed USB list is not an error of the whole search; it only adds no entries.
  EXPECT_EQ(vb::discover_devices(manual, world.sources()),
            (std::vector<DiscoveredDevice>{{"http://10.0.0.9/eSCL", "10.0.0.9", "escl", false}}));
  EXPECT_TRUE(vb::discover_devices({}, world.sources()).empty());
}

TEST(DiscoverDevices, BrowsesWhileTheTypedAddressesAreProbed) {
  FakeWorld world;
  std::mutex mutex;
  std::condition_variable changed;
  // Guarded by the mutex. The probe waits for this flag, so it succeeds only if browsing starts
  // before the probe has ended.
  bool browsing = false;
  bool probe_saw_browse = false;
  auto sources = world.sources();
  sources.browse_mdns = [&] {
    std::lock_guard lock(mutex);
    // Set under the lock, so the probe cannot miss the change between its check and its wait.
    browsing = true;
    changed.notify_all();
    return std::vector<DiscoveredDevice>{};
  };
  sources.probe = [&](std::string_view) -> vb::Result<vb::Capabilities> {
    std::unique_lock lock(mutex);
    // Returns the state of the flag, at once if browsing has already begun. The time limit makes a
    // search that probes first and browses afterwards fail here instead of hanging.
    probe_saw_browse = changed.wait_for(lock, std::chrono::seconds(10), [&] { return browsing; });
    return vb::fail("timed out");
  };
  const std::vector<std::string> manual{"10.0.0.9"};
  EXPECT_EQ(vb::discover_devices(manual, sources).size(), 1u);
  // Read without the lock, which is sound because the probe has finished once its entry is in the
  // returned list.
  EXPECT_TRUE(probe_saw_browse);
}

TEST(DiscoveredDeviceJson, KeysInTheirFixedOrder) {
  const std::vector<DiscoveredDevice> devices{{"usb:5a05:03f0", "HP ScanJet Pro 2000 s2 (USB)", "usb", true}};
  EXPECT_EQ(vb::discovered_devices_json(devices).dump(),
            R"j([{"id":"usb:5a05:03f0","name":"HP ScanJet Pro 2000 s2 (USB)","kind":"usb","supported":true}])j");
  EXPECT_EQ(vb::discovered_devices_json({}).dump(), "[]");
}

}  // namespace
