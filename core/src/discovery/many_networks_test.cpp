// A drone's interface listing can name as many networks as an answer's 8 MiB allow. Each
// step that handles them is linear: the listing is read, and every later list_drones
// plans its work, well within a request's limits.
#include <gtest/gtest.h>

#include <time.h>

#include <chrono>

#include "discovery/ifconfig.hpp"
#include "discovery/list_drones.hpp"
#include "discovery/registry.hpp"

namespace vuzi::discovery {
namespace {

using Clock = std::chrono::steady_clock;

// 160,000 distinct /30 networks in 10.0.0.0/8 on one interface, the first ten named twice,
// as ifconfig text: about 7 MB.
std::string hostile_listing(std::size_t n) {
  std::string text = "eth0: flags=4163<UP>  mtu 1500\n";
  text.reserve(n * 48);
  for (std::size_t i = 0; i < n + 10; ++i) {
    const Ipv4 net = (10u << 24) | Ipv4((i % n) << 2);
    text += " inet " + format_ipv4(net + 1) + " netmask 255.255.255.252\n";
  }
  return text;
}

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

TEST(ManyNetworks, EveryStepIsLinearInTheirNumber) {
  constexpr std::size_t kNetworks = 160'000;
  const std::string text = hostile_listing(kNetworks);
  ASSERT_LT(text.size(), std::size_t(8) << 20);  // within an answer's cap

  // Each step once took seconds to minutes (every network compared with every other);
  // together they are given two CPU-seconds here.
  const double start = cpu_seconds();
  auto listing = parse_interface_listing(text);
  ASSERT_EQ(listing.networks.size(), kNetworks);
  EXPECT_EQ(listing.networks[1], (Cidr{(10u << 24) | 4u, 30}));

  Discovery d;
  SweepResult sweep{{}, listing.networks};
  registry_merge(d, sweep, Clock::now());
  registry_merge(d, sweep, Clock::now());  // the same networks again add nothing
  ASSERT_EQ(d.state.drone_networks.size(), kNetworks);

  const auto subnets = answer_subnets({}, d.state);
  EXPECT_EQ(subnets.size(), kNetworks);
  const auto targets = routed_host_targets(d.state.drone_networks, {});
  ASSERT_EQ(targets.size(), kRoutedTargetsMax);
  EXPECT_EQ(format_ipv4(targets[0]), "10.0.0.1");
  EXPECT_EQ(format_ipv4(targets[1]), "10.0.0.5");  // first hosts of each network first
  const auto probes = gateway_probe_list(kGatewayPasses[0], d.state.drone_networks);
  EXPECT_EQ(probes.size(), 528u - 10u);  // 10.0.0.0/24 to 10.9.0.0/24 hold some of them
  EXPECT_LT(cpu_seconds() - start, 2.0);
}

}  // namespace
}  // namespace vuzi::discovery
