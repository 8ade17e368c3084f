/*
 * Table-driven checks of the network model: typed-range parsing at its edges, how network_list
 * differs from sweep_network_list, host enumeration limits, address-class boundaries, adapter
 * filtering, route-table filtering and the fingerprint. Each test builds its inputs with ip and
 * compares whole vectors, so order is checked as well as content.
 */
#include "discovery/network.hpp"

#include <gtest/gtest.h>

namespace vuzi::discovery {
namespace {

// It dereferences without a check, so it is only for literals known to parse.
Ipv4 ip(const char* t) { return *parse_ipv4(t); }

TEST(ExtraRange, Table) {
  struct Case {
    const char* text;
    std::optional<Cidr> want;
  };
  // The cases cover the optional plus, leading zeros, the trimmed address part, the untrimmed
  // prefix, values past 32 and past 255, and overflowing digit strings.
  const Case cases[] = {
      {"10.8.0.0/24", Cidr{ip("10.8.0.0"), 24}},
      {"10.8.0.77/24", Cidr{ip("10.8.0.77"), 24}},  // kept unmasked
      {"10.8.0.5", Cidr{ip("10.8.0.5"), 32}},
      {"10.8.0.0/+024", Cidr{ip("10.8.0.0"), 24}},
      {"10.8.0.0/0", Cidr{ip("10.8.0.0"), 0}},
      {"10.8.0.0/32", Cidr{ip("10.8.0.0"), 32}},
      {"10.8.0.0/0000000024", Cidr{ip("10.8.0.0"), 24}},
      {"  10.8.0.0 /24", Cidr{ip("10.8.0.0"), 24}},  // the address part is trimmed
      {"10.8.0.0/33", std::nullopt},
      {"10.8.0.0/", std::nullopt},
      {"10.8.0.0/ 24", std::nullopt},
      {"10.8.0.0/24 ", std::nullopt},
      {"10.8.0.0/-1", std::nullopt},
      {"10.8.0.0/24/1", std::nullopt},
      {"10.8.0.0/+", std::nullopt},
      {"10.8.0.0/++24", std::nullopt},
      {"10.8.0.0/256", std::nullopt},
      {"10.8.0.0/999999999999", std::nullopt},
      {"10.8.0/24", std::nullopt},
      {"10.8.0.256/24", std::nullopt},
      {"host.example/24", std::nullopt},
      {"", std::nullopt},
      {"/24", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_extra_range(c.text), c.want) << c.text;
}

TEST(ExtraRange, NetworkAndSweepLists) {
  std::vector<Cidr> adapters{{ip("192.168.1.0"), 24}};
  std::vector<std::string> extra{"10.8.0.77/24", "10.8.0.0/24", "bad", "192.168.1.0/24"};
  EXPECT_EQ(network_list(adapters, extra),
            (std::vector<Cidr>{{ip("192.168.1.0"), 24}, {ip("10.8.0.77"), 24}, {ip("10.8.0.0"), 24}}));
  EXPECT_EQ(sweep_network_list(adapters, extra), (std::vector<Cidr>{{ip("192.168.1.0"), 24}, {ip("10.8.0.0"), 24}}));
}

TEST(Hosts, Enumeration) {
  struct Case {
    Cidr net;
    std::size_t count;
    const char* first;
    const char* last;
  };
  const Case cases[] = {
      {{ip("10.1.0.9"), 21}, 2046, "10.1.0.1", "10.1.7.254"},
      {{ip("192.168.3.77"), 24}, 254, "192.168.3.1", "192.168.3.254"},
      {{ip("10.0.0.5"), 30}, 2, "10.0.0.5", "10.0.0.6"},
      {{ip("10.0.0.4"), 31}, 0, nullptr, nullptr},
      {{ip("10.8.0.5"), 32}, 1, "10.8.0.5", "10.8.0.5"},
      {{ip("10.1.0.0"), 20}, 0, nullptr, nullptr},
      {{ip("10.1.0.0"), 0}, 0, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    auto hosts = enumerate_hosts(c.net);
    ASSERT_EQ(hosts.size(), c.count) << cidr_text(c.net);
    // An empty result has no front or back, so the bounds are checked only when hosts exist.
    if (c.count) {
      EXPECT_EQ(format_ipv4(hosts.front()), c.first);
      EXPECT_EQ(format_ipv4(hosts.back()), c.last);
      EXPECT_TRUE(std::is_sorted(hosts.begin(), hosts.end()));
    }
  }
}

TEST(AddressClasses, Table) {
  struct Case {
    const char* a;
    bool priv;
    bool shared;
  };
  // The cases probe each edge of the ranges: 172.15 and 172.32 around the /12, 192.169 just past
  // 192.168, and 100.128 just past the /10.
  const Case cases[] = {
      {"10.0.0.1", true, false},     {"172.16.0.1", true, false},  {"172.31.255.1", true, false},
      {"172.32.0.1", false, false},  {"172.15.0.1", false, false}, {"192.168.0.1", true, false},
      {"192.169.0.1", false, false}, {"169.254.3.4", true, false}, {"100.64.0.7", false, true},
      {"100.127.1.1", false, true},  {"100.128.0.1", false, false}, {"8.8.4.4", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_private_or_link_local(ip(c.a)), c.priv) << c.a;
    EXPECT_EQ(is_shared_space(ip(c.a)), c.shared) << c.a;
  }
}

TEST(Adapters, NetworksKeepOnlyPreferredSweepablePrefixes) {
  // Loopback, the /16, the /32 and the non-preferred address are dropped; the two 192.168.1.x
  // addresses fold into one /24.
  std::vector<AdapterAddress> a{
      {1, ip("127.0.0.1"), 8, true},       {2, ip("192.168.1.23"), 24, true}, {2, ip("192.168.1.24"), 24, true},
      {3, ip("10.20.0.5"), 16, true},      {4, ip("10.0.0.4"), 31, true},     {5, ip("10.9.9.9"), 32, true},
      {6, ip("172.16.5.5"), 24, false},    {7, ip("10.3.0.1"), 21, true},
  };
  EXPECT_EQ(adapter_networks(a),
            (std::vector<Cidr>{{ip("192.168.1.0"), 24}, {ip("10.0.0.4"), 31}, {ip("10.3.0.0"), 21}}));
  // The /31 is kept as a network but has nothing to sweep.
  EXPECT_TRUE(enumerate_hosts(Cidr{ip("10.0.0.4"), 31}).empty());
}

TEST(RouteTable, Filtering) {
  SystemTables t;
  t.addresses = {{4, ip("192.168.1.23"), 24, true}};
  struct Case {
    RouteRow row;
    std::optional<Cidr> want;
  };
  const Case cases[] = {
      {{ip("10.20.0.0"), 16, ip("10.0.0.1"), 9}, std::nullopt},  // too wide
      {{ip("10.20.30.0"), 24, ip("10.0.0.1"), 9}, Cidr{ip("10.20.30.0"), 24}},
      {{ip("8.8.8.0"), 24, ip("10.0.0.1"), 9}, std::nullopt},  // not private
      {{ip("169.254.0.0"), 24, 0, 9}, std::nullopt},
      {{ip("100.64.5.0"), 24, ip("10.0.0.1"), 9}, Cidr{ip("100.64.5.0"), 24}},
      {{ip("10.1.2.3"), 21, ip("10.0.0.1"), 9}, Cidr{ip("10.1.0.0"), 21}},  // masked
      {{ip("10.5.5.5"), 32, ip("10.0.0.1"), 9}, Cidr{ip("10.5.5.5"), 32}},
      {{ip("10.5.5.4"), 31, ip("10.0.0.1"), 9}, std::nullopt},
      {{ip("192.168.1.255"), 32, 0, 4}, std::nullopt},                                  // broadcast host route
      {{ip("192.168.1.255"), 32, ip("192.168.1.1"), 4}, Cidr{ip("192.168.1.255"), 32}},  // has a gateway
      {{ip("192.168.1.255"), 32, 0, 5}, Cidr{ip("192.168.1.255"), 32}},                  // other interface
      {{ip("255.255.255.255"), 32, 0, 4}, std::nullopt},
      {{ip("224.0.0.0"), 24, 0, 4}, std::nullopt},
      {{ip("239.1.1.0"), 24, 0, 4}, std::nullopt},
      {{ip("10.7.0.0"), 33, 0, 4}, std::nullopt},
      {{ip("10.7.0.0"), 24, 0, 4, false}, std::nullopt},  // lifetime ran out
      {{0, 0, ip("192.168.1.1"), 4}, std::nullopt},       // default route
  };
  // Replacing the routes with one row at a time isolates each filter.
  for (const auto& c : cases) {
    t.routes = {c.row};
    auto got = route_table_networks(t);
    if (c.want) EXPECT_EQ(got, std::vector<Cidr>{*c.want}) << format_ipv4(c.row.destination) << "/" << c.row.prefix;
    else EXPECT_TRUE(got.empty()) << format_ipv4(c.row.destination) << "/" << c.row.prefix;
  }
  // The second row masks to the first row's network and is dropped as a duplicate, leaving the
  // rest in insertion order.
  t.routes = {{ip("10.20.30.0"), 24, 1, 9}, {ip("10.20.30.9"), 24, 1, 9}, {ip("10.1.0.0"), 24, 1, 9}};
  EXPECT_EQ(route_table_networks(t), (std::vector<Cidr>{{ip("10.20.30.0"), 24}, {ip("10.1.0.0"), 24}}));
}

TEST(Fingerprint, SortedUniqueAddressesAndRoutes) {
  SystemTables t;
  t.addresses = {{1, ip("127.0.0.1"), 8, true},
                 {2, ip("192.168.1.23"), 24, true},
                 {3, ip("10.20.0.5"), 16, true},
                 {3, ip("10.20.0.5"), 16, true},
                 {4, ip("10.9.0.1"), 24, false}};
  t.routes = {{ip("10.20.30.0"), 24, ip("10.20.0.1"), 3}, {ip("8.8.8.0"), 24, ip("10.20.0.1"), 3}};
  // Plain string sorting puts 10.x before 192.x and both before the route entries.
  EXPECT_EQ(adapter_fingerprint(t),
            (std::vector<std::string>{"10.20.0.5/16", "192.168.1.23/24", "route 10.20.30.0/24"}));
}

}  // namespace
}  // namespace vuzi::discovery
