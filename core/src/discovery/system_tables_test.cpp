// The Linux readers and the ICMP echo, each test inside a network namespace of its own
// (made here with unshare), holding only loopback and a veth pair with lab addresses.
#include "discovery/system_tables.hpp"
#include "icmp_echo_blocking.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace vuzi::discovery {
namespace {

Ipv4 ip(const char* t) { return *parse_ipv4(t); }

class PrivateNetwork : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root for a network namespace";
    // Only this thread (and the commands it starts) moves into the new namespace.
    ASSERT_EQ(unshare(CLONE_NEWNET), 0);
    const char* setup =
        "set -e; ip link set lo up; ip link add vt0 type veth peer name vt1;"
        "ip link set vt0 up; ip link set vt1 up;"
        "ip addr add 10.77.9.2/24 dev vt0;"
        "ip addr add 10.77.8.2/24 dev vt0 preferred_lft 0;"  // deprecated: not preferred
        "ip addr add 10.77.7.2/16 dev vt0;"
        "ip route add 10.77.50.0/24 via 10.77.9.1;"
        "ip route add 192.168.0.0/16 via 10.77.9.1";
    ASSERT_EQ(std::system(setup), 0);
  }
};

TEST_F(PrivateNetwork, ReadsAddressesWithStateAndRoutes) {
  auto t = read_system_tables();
  auto find = [&](const char* a) {
    return std::find_if(t.addresses.begin(), t.addresses.end(), [&](const AdapterAddress& x) { return x.address == ip(a); });
  };
  ASSERT_NE(find("127.0.0.1"), t.addresses.end());
  ASSERT_NE(find("10.77.9.2"), t.addresses.end());
  ASSERT_NE(find("10.77.8.2"), t.addresses.end());
  EXPECT_EQ(find("10.77.9.2")->prefix, 24);
  EXPECT_TRUE(find("10.77.9.2")->preferred);
  EXPECT_FALSE(find("10.77.8.2")->preferred);
  EXPECT_EQ(find("10.77.9.2")->ifindex, find("10.77.8.2")->ifindex);

  EXPECT_EQ(adapter_networks(t.addresses), std::vector<Cidr>{(Cidr{ip("10.77.9.0"), 24})});
  auto routed = route_table_networks(t);
  // The subnets' own routes and the routed /24; not the /16s, nor the kernel's local table.
  EXPECT_NE(std::find(routed.begin(), routed.end(), Cidr{ip("10.77.9.0"), 24}), routed.end());
  EXPECT_NE(std::find(routed.begin(), routed.end(), Cidr{ip("10.77.50.0"), 24}), routed.end());
  for (const auto& c : routed) {
    EXPECT_NE(c.prefix, 16) << cidr_text(c);
    EXPECT_NE(c, (Cidr{ip("10.77.9.2"), 32}));
    EXPECT_NE(c, (Cidr{ip("10.77.9.255"), 32}));
  }
  auto fp = adapter_fingerprint(t);
  EXPECT_NE(std::find(fp.begin(), fp.end(), "10.77.9.2/24"), fp.end());
  EXPECT_NE(std::find(fp.begin(), fp.end(), "route 10.77.50.0/24"), fp.end());
  EXPECT_EQ(std::find(fp.begin(), fp.end(), "10.77.8.2/24"), fp.end());
}

TEST_F(PrivateNetwork, EchoAnswersFailsFastOrTimesOut) {
  using Clock = std::chrono::steady_clock;
  EXPECT_TRUE(icmp_echo_blocking(ip("127.0.0.1")));
  EXPECT_TRUE(icmp_echo_blocking(ip("10.77.9.2")));

  auto t0 = Clock::now();
  EXPECT_FALSE(icmp_echo_blocking(ip("10.99.0.1")));  // no route: fails at once
  EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(500));

  t0 = Clock::now();
  EXPECT_FALSE(icmp_echo_blocking(ip("10.77.9.77")));  // nobody there: the whole limit
  const auto waited = Clock::now() - t0;
  EXPECT_GE(waited, std::chrono::milliseconds(1400));
  EXPECT_LT(waited, std::chrono::milliseconds(2500));
}

}  // namespace
}  // namespace vuzi::discovery
