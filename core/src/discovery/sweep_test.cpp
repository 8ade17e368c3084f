/*
 * Runs host_sweep against a table-driven fake network and a fake HTTP client, then checks
 * grouping, route order, labels, networks and which requests were sent. FakeNet maps address text
 * to a connect latency, and any address missing from it refuses the connect. Each test scripts the
 * client's answers by URL and drives the sweep to completion with run_sync.
 */
#include "discovery/sweep.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace vuzi::discovery {
namespace {

using testing::answer;
using testing::FakeClient;
using testing::run_sync;
// Dereferences the parse unchecked, so it is only for valid literal addresses.
Ipv4 ip(const char* t) { return *parse_ipv4(t); }
const std::string kKey = "0123456789abcdef0123456789abcdef";

// A lab in a table: address -> connect latency (or refused), and what the client answers.
struct FakeNet {
  std::map<std::string, int> latency;  // absent: nothing listens
  // Fills only connect and sweep_client. The latency table is copied into the lambda, so the env
  // does not depend on this FakeNet staying alive.
  ProbeEnv env(std::shared_ptr<FakeClient> client) const {
    ProbeEnv e;
    auto lat = latency;
    e.connect = [lat](std::string ip, std::uint16_t, device::Millis) -> boost::asio::awaitable<device::ConnectResult> {
      auto it = lat.find(ip);
      if (it == lat.end()) co_return device::ConnectResult{device::ConnectOutcome::Refused, device::Millis{0}};
      co_return device::ConnectResult{device::ConnectOutcome::Connected, device::Millis{it->second}};
    };
    e.sweep_client = [client]() -> std::shared_ptr<device::DeviceClient> { return client; };
    return e;
  }
};

TEST(HostSweep, DualHomedDroneHasSortedLabelledRoutes) {
  int hkey_calls_on_7 = 0;
  auto client = std::make_shared<FakeClient>([&](const device::HttpRequest& r) {
    if (r.url == "http://192.168.1.7:5050/hkey") {
      // First attempt fails, the second (150 ms later) succeeds.
      return ++hkey_calls_on_7 == 1 ? testing::transport_error() : answer(200, " " + kKey + "\n");
    }
    if (r.url == "http://10.0.0.9:5050/hkey") return answer(200, "0123456789ABCDEF0123456789ABCDEF");
    if (r.url == "http://100.64.0.7:5050/hkey") return answer(200, kKey);
    if (r.url == "http://10.0.0.3:5050/hkey") return answer(200, "<html>locked</html>");
    if (r.url.ends_with("/ifconfig"))
      return answer(200, "<pre>wlan0: flags=1\n  inet 192.168.1.7  netmask 0xffffff00\n"
                         "eth0: x\n  inet 100.64.0.7  netmask 255.192.0.0\n</pre>");
    return testing::transport_error();
  });
  FakeNet net{{{"192.168.1.7", 9}, {"10.0.0.9", 40}, {"100.64.0.7", 3}, {"10.0.0.3", 1}}};
  auto env = net.env(client);
  std::vector<Ipv4> hosts{ip("10.0.0.3"), ip("192.168.1.7"), ip("10.0.0.9"), ip("100.64.0.7"), ip("10.0.0.4")};
  auto result = run_sync(host_sweep(env, hosts, 2));
  ASSERT_EQ(result.drones.size(), 1u);
  const auto& d = result.drones[0];
  EXPECT_EQ(d.hkey, kKey);
  EXPECT_EQ(d.routes, (std::vector<Route>{{"100.64.0.7", 3, true, "eth0", "public"},
                                          {"192.168.1.7", 9, true, "wlan0", "wifi"},
                                          {"10.0.0.9", 40, true, "", "unknown"}}));
  EXPECT_EQ(result.networks, (std::vector<Cidr>{{ip("192.168.1.0"), 24}, {ip("100.64.0.0"), 10}}));
  int listings = 0, html_identity = 0;
  for (const auto& r : client->requests()) {
    if (r.url.ends_with("/ifconfig")) {
      ++listings;
      EXPECT_EQ(r.url, "http://100.64.0.7:5050/ifconfig");  // only from the fastest route
      EXPECT_EQ(r.limit, device::Millis{3000});
    }
    if (r.url == "http://10.0.0.3:5050/hkey") ++html_identity;
  }
  EXPECT_EQ(listings, 1);
  EXPECT_EQ(html_identity, 2);  // a web page twice: not a drone
}

TEST(HostSweep, FailedListingLeavesRoutesUnlabelledAndDronesSortedByKey) {
  auto client = std::make_shared<FakeClient>([&](const device::HttpRequest& r) {
    if (r.url == "http://10.0.0.1:5050/hkey") return answer(200, std::string(32, 'f'));
    if (r.url == "http://10.0.0.2:5050/hkey") return answer(200, std::string(32, 'a'));
    return testing::transport_error();
  });
  FakeNet net{{{"10.0.0.1", 1}, {"10.0.0.2", 2}}};
  auto env = net.env(client);
  auto result = run_sync(host_sweep(env, {ip("10.0.0.1"), ip("10.0.0.2")}, 256));
  ASSERT_EQ(result.drones.size(), 2u);
  EXPECT_EQ(result.drones[0].hkey, std::string(32, 'a'));
  EXPECT_EQ(result.drones[1].routes[0], (Route{"10.0.0.1", 1, true, "", "unknown"}));
  EXPECT_TRUE(result.networks.empty());
  EXPECT_TRUE(run_sync(host_sweep(env, {}, 256)).drones.empty());
}

}  // namespace
}  // namespace vuzi::discovery
