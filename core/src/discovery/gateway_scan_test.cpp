#include <gtest/gtest.h>

#include <mutex>
#include <set>

#include "test_support.hpp"
#include "discovery/list_drones.hpp"

namespace vuzi::discovery {
namespace {

Ipv4 ip(const char* t) { return *parse_ipv4(t); }

TEST(GatewayScan, PassesLiveNetworksSweepLimitAndExclusions) {
  std::mutex mu;
  std::vector<std::string> echoed;
  std::map<std::string, int> swept_hosts;  // "/24 network" -> connects to 5050
  ProbeEnv env;
  env.echo = [&](Ipv4 target) -> boost::asio::awaitable<bool> {
    std::lock_guard l(mu);
    echoed.push_back(format_ipv4(target));
    // Ten gateways answer ping on .1; 192.168.5.1 would too, but the desktop sits there.
    const bool answers = (target >> 8) >= (ip("192.168.1.0") >> 8) && (target >> 8) <= (ip("192.168.10.0") >> 8) &&
                         (target & 0xff) == 1;
    co_return answers;
  };
  env.connect = [&](std::string addr, std::uint16_t port, device::Millis) -> boost::asio::awaitable<device::ConnectResult> {
    std::lock_guard l(mu);
    if (port == 5050) {
      ++swept_hosts[cidr_text(Cidr{*parse_ipv4(addr) & 0xffffff00u, 24})];
      co_return device::ConnectResult{device::ConnectOutcome::TimedOut, device::Millis{0}};
    }
    // A gateway that refuses port 80 is still a gateway.
    if (addr == "172.16.0.1" && port == 80) co_return device::ConnectResult{device::ConnectOutcome::Refused, device::Millis{1}};
    co_return device::ConnectResult{device::ConnectOutcome::TimedOut, device::Millis{0}};
  };
  env.sweep_client = [] { return std::make_shared<testing::FakeClient>([](const device::HttpRequest&) { return testing::transport_error(); }); };

  Discovery d;
  d.state.drone_networks = {{ip("10.3.0.128"), 25}};
  d.state.gateway_running = true;
  testing::run_sync(gateway_scan(d, env, {{ip("192.168.5.0"), 24}}));

  std::vector<Cidr> want_live;
  for (unsigned n : {1, 2, 3, 4, 6, 7, 8, 9, 10}) want_live.push_back(Cidr{ip("192.168.0.0") | (n << 8), 24});
  want_live.push_back(Cidr{ip("172.16.0.0"), 24});
  EXPECT_EQ(d.state.live_networks, want_live);
  // Eight sweeps in the first pass (the ninth live network is only recorded), one in the second.
  EXPECT_EQ(swept_hosts.size(), 9u);
  for (const auto& [net, n] : swept_hosts) EXPECT_EQ(n, 254) << net;
  EXPECT_FALSE(swept_hosts.count("192.168.10.0/24"));
  EXPECT_TRUE(swept_hosts.count("172.16.0.0/24"));

  std::set<std::string> echoed_set(echoed.begin(), echoed.end());
  EXPECT_EQ(echoed.size(), 526u + 516u);  // pass 1 without 192.168.5 and 10.3.0; pass 3 also without the 10 live ones
  EXPECT_FALSE(echoed_set.count("192.168.5.1"));
  EXPECT_FALSE(echoed_set.count("10.3.0.1"));
  EXPECT_TRUE(echoed_set.count("10.4.0.1"));
  EXPECT_TRUE(echoed_set.count("192.168.11.254"));
  EXPECT_FALSE(echoed_set.count("192.168.1.254"));
  EXPECT_TRUE(d.state.gateway_running) << "the flag belongs to whoever started the scan";
}

}  // namespace
}  // namespace vuzi::discovery
