// Discovery against real components: escl-sim for typed addresses, and an
// Avahi daemon with services published by avahi-publish, all inside the
// network namespace run_in_netns.sh makes for each test.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>

#include <nlohmann/json.hpp>

#include "avahi_processes.hpp"
#include "escl/discovery_task.hpp"
#include "integration/escl/escl_sim_process.hpp"

namespace {

using vb::testing::AvahiDaemon;
using vb::testing::AvahiPublish;
using Clock = std::chrono::steady_clock;

// The namespace is what keeps multicast on this machine; without it the
// tests would announce scanners to the developer's network.
class Discovery : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* inside = ::getenv("VELLOBAR_NETNS");
    ASSERT_TRUE(inside && std::string_view(inside) == "1") << "run through run_in_netns.sh";
  }
};

nlohmann::ordered_json escl_entries(const nlohmann::ordered_json& devices) {
  nlohmann::ordered_json kept = nlohmann::ordered_json::array();
  for (const auto& device : devices) {
    if (device.at("kind") != "usb") kept.push_back(device);
  }
  return kept;
}

// The three typed addresses of the device dialog against one simulated
// scanner: two spellings of it, and a port where nothing listens.
struct TypedAddresses {
  EsclSim sim{{"--model", "Simulated ScanJet 9000"}};
  std::vector<std::string> manual{" 127.0.0.1:" + sim.port() + "/ ", "http://127.0.0.1:" + sim.port() + "/eSCL/",
                                  "http://127.0.0.1:1/ESCL"};

  std::string expected() const {
    const std::string base = "http://127.0.0.1:" + sim.port() + "/eSCL";
    return nlohmann::ordered_json::array(
               {{{"id", base}, {"name", "Simulated ScanJet 9000 (" + manual[0] + ")"}, {"kind", "escl"}, {"supported", true}},
                {{"id", base}, {"name", "Simulated ScanJet 9000 (" + manual[1] + ")"}, {"kind", "escl"}, {"supported", true}},
                {{"id", "http://127.0.0.1:1/ESCL"}, {"name", manual[2]}, {"kind", "escl"}, {"supported", false}}})
        .dump();
  }
};

struct TimedAnswer {
  nlohmann::ordered_json devices;
  Clock::duration took;
};

// The command's answer with the time it took; the command never fails.
TimedAnswer timed_discover(const std::vector<std::string>& manual) {
  const auto start = Clock::now();
  auto devices = vb::discover_task(manual);
  const auto took = Clock::now() - start;
  EXPECT_TRUE(devices);
  return {devices ? std::move(*devices) : nlohmann::ordered_json::array(), took};
}

TEST_F(Discovery, TypedAddressesAreProbedAndListedInOrder) {
  AvahiDaemon avahi;
  ASSERT_TRUE(avahi.ready()) << avahi.log();
  TypedAddresses typed;
  ASSERT_FALSE(typed.sim.base().empty());

  const auto [devices, took] = timed_discover(typed.manual);
  // USB entries depend on the machine; everything else is fixed.
  EXPECT_EQ(escl_entries(devices).dump(), typed.expected());
  for (const auto& device : devices) {
    EXPECT_EQ(device.dump().find(R"({"id":)"), 0u) << device.dump();
  }
  // The browse runs its three seconds beside the probes, not after them.
  EXPECT_GE(took, std::chrono::milliseconds(2900));
  EXPECT_LT(took, std::chrono::seconds(8));
}

TEST_F(Discovery, ServiceUnderBothTypesIsListedOnceAndTxtShapesIdsAndNames) {
  AvahiDaemon avahi;
  ASSERT_TRUE(avahi.ready()) << avahi.log();
  AvahiPublish plain_http(avahi, {"-s", "Both Types", "_uscan._tcp", "8080", "rs=/eSCL/", "ty=Office Scanner"});
  AvahiPublish secure(avahi, {"-s", "Both Types", "_uscans._tcp", "8443", "rs=/eSCL/", "ty=Office Scanner"});
  // A second scanner on a host of its own, announcing an empty "rs" and no "ty".
  AvahiPublish second_host(avahi, {"-a", "-R", "second-scanner.local", "127.0.0.2"});
  AvahiPublish bare(avahi, {"-s", "-H", "second-scanner.local", "Bare Service", "_uscan._tcp", "9100", "rs=", "note=x"});
  ASSERT_TRUE(plain_http.established()) << plain_http.log();
  ASSERT_TRUE(secure.established()) << secure.log();
  ASSERT_TRUE(second_host.established()) << second_host.log();
  ASSERT_TRUE(bare.established()) << bare.log();

  auto devices = vb::browse_escl_mdns();
  std::sort(devices.begin(), devices.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  ASSERT_EQ(devices.size(), 2u) << vb::discovered_devices_json(devices).dump();
  EXPECT_EQ(devices[0], (vb::DiscoveredDevice{"http://127.0.0.2:9100/", "Bare Service (127.0.0.2)", "escl", true}));
  // Whichever type resolved first stands for the host.
  EXPECT_EQ(devices[1].name, "Office Scanner (127.0.0.1)");
  EXPECT_TRUE(devices[1].id == "http://127.0.0.1:8080/eSCL" || devices[1].id == "https://127.0.0.1:8443/eSCL")
      << devices[1].id;
  EXPECT_EQ(devices[1].kind, "escl");
  EXPECT_TRUE(devices[1].supported);
}

TEST_F(Discovery, AnnouncedScannersFollowTheTypedOnesUnlessTheIdIsTheSame) {
  AvahiDaemon avahi;
  ASSERT_TRUE(avahi.ready()) << avahi.log();
  TypedAddresses typed;
  // The simulator itself, announced with the id its first typed address has
  // (no port in the typed text would differ: only identical ids merge).
  const int port = std::stoi(typed.sim.port());
  AvahiPublish same(avahi, {"-s", "Sim", "_uscan._tcp", std::to_string(port), "ty=Simulated ScanJet 9000"});
  AvahiPublish other_host(avahi, {"-a", "-R", "other.local", "127.0.0.3"});
  AvahiPublish other(avahi, {"-s", "-H", "other.local", "Other", "_uscan._tcp", "80"});
  ASSERT_TRUE(same.established() && other_host.established() && other.established());

  // The simulator's announcement does resolve; it is merged, not missing.
  const auto announced = vb::discovered_devices_json(vb::browse_escl_mdns()).dump();
  EXPECT_NE(announced.find(R"("id":"http://127.0.0.1:)" + typed.sim.port() + R"(/eSCL")"), std::string::npos) << announced;

  auto expected = nlohmann::ordered_json::parse(typed.expected());
  expected.push_back({{"id", "http://127.0.0.3:80/eSCL"}, {"name", "Other (127.0.0.3)"}, {"kind", "escl"}, {"supported", true}});
  EXPECT_EQ(escl_entries(timed_discover(typed.manual).devices).dump(), expected.dump());
}

TEST_F(Discovery, WithoutAnAvahiDaemonTypedAddressesStillAnswerAtOnce) {
  TypedAddresses typed;
  ASSERT_FALSE(typed.sim.base().empty());
  const auto [devices, took] = timed_discover(typed.manual);
  EXPECT_EQ(escl_entries(devices).dump(), typed.expected());
  EXPECT_LT(took, std::chrono::seconds(3));
  EXPECT_TRUE(vb::browse_escl_mdns().empty());
}

TEST_F(Discovery, WithoutASystemBusTypedAddressesStillAnswer) {
  // This process alone, inside its own namespace, loses the bus for this test.
  struct BusAddress {
    std::string saved = ::getenv("DBUS_SYSTEM_BUS_ADDRESS") ? ::getenv("DBUS_SYSTEM_BUS_ADDRESS") : "";
    BusAddress() { ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/run/dbus/no-such-socket", 1); }
    ~BusAddress() { ::setenv("DBUS_SYSTEM_BUS_ADDRESS", saved.c_str(), 1); }
  } missing_bus;
  TypedAddresses typed;
  const auto [devices, took] = timed_discover(typed.manual);
  EXPECT_EQ(escl_entries(devices).dump(), typed.expected());
  EXPECT_LT(took, std::chrono::seconds(3));
}

}  // namespace
