/*
 * Tests for the registry: the route merge rule, the 45-second recent window, merging a sweep's
 * drones with registry drones, subnet assembly order, and two successive registry_merge calls on a
 * fresh Discovery. kA and kB differ only in their last character, so kA sorts first in any
 * std::map.
 */
#include "discovery/registry.hpp"

#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

namespace vuzi::discovery {
namespace {

Ipv4 ip(const char* t) { return *parse_ipv4(t); }
const std::string kA = "0000000000000000000000000000000a";
const std::string kB = "0000000000000000000000000000000b";

// Builds a reachable route with medium "unknown"; only address, latency and iface vary between
// cases.
Route route(const char* a, std::uint64_t ms, const char* iface = "") { return Route{a, ms, true, iface, "unknown"}; }

TEST(Merge, ReplaceByAddressAppendAndStableLatencySort) {
  struct Case {
    const char* what;
    DroneSummary existing, incoming;
    std::vector<Route> want;
    std::uint64_t want_last_seen;
  };
  // In the second case, appending gives .2, .1, .3, .4 at 5, 5, 5 and 1 ms. The stable sort moves
  // .4 to the front and leaves the rest in order, and last_seen_s is min(7, 3) = 3.
  const Case cases[] = {
      {"replace and append",
       {kA, {route("192.168.1.20", 3)}, true, 0},
       {kA, {route("192.168.1.20", 9, "eth0"), route("10.8.0.5", 40)}, true, 12},
       {route("192.168.1.20", 9, "eth0"), route("10.8.0.5", 40)},
       0},
      {"equal latencies keep insertion order",
       {kA, {route("10.0.0.2", 5), route("10.0.0.1", 5)}, true, 7},
       {kA, {route("10.0.0.3", 5), route("10.0.0.4", 1)}, true, 3},
       {route("10.0.0.4", 1), route("10.0.0.2", 5), route("10.0.0.1", 5), route("10.0.0.3", 5)},
       3},
  };
  for (const auto& c : cases) {
    DroneSummary e = c.existing;
    merge_summary(e, c.incoming);
    EXPECT_EQ(e.routes, c.want) << c.what;
    EXPECT_EQ(e.last_seen_s, c.want_last_seen) << c.what;
  }
}

TEST(Registry, RecentWindowIs45Seconds) {
  RegistryState s;
  const auto now = std::chrono::steady_clock::now();
  using std::chrono::milliseconds;
  struct Case {
    std::string key;
    milliseconds age;
    std::optional<std::uint64_t> reported;
  };
  // k45 sits on the inclusive edge and k45.5 just past it; kfuture lies 3 s ahead of now and
  // reports age 0.
  const Case cases[] = {
      {"k30", milliseconds(30'000), 30},       {"k45", milliseconds(45'000), 45},
      {"k45.5", milliseconds(45'500), std::nullopt}, {"k46", milliseconds(46'000), std::nullopt},
      {"kfuture", milliseconds(-3'000), 0},
  };
  // The stored summaries are offline with last_seen_s 99, so the checks show that recent_drones
  // rewrites both.
  for (const auto& c : cases) s.drones[c.key] = {DroneSummary{c.key, {route("10.0.0.1", 1)}, false, 99}, now - c.age};
  auto recent = recent_drones(s, now);
  for (const auto& c : cases) {
    auto it = std::find_if(recent.begin(), recent.end(), [&](const DroneSummary& d) { return d.hkey == c.key; });
    if (!c.reported) {
      EXPECT_EQ(it, recent.end()) << c.key;
      continue;
    }
    ASSERT_NE(it, recent.end()) << c.key;
    EXPECT_EQ(it->last_seen_s, *c.reported) << c.key;
    EXPECT_TRUE(it->online);
  }
}

TEST(Registry, AnswerMergesSweepWithRegistry) {
  // Sweep found 192.168.1.20 at 3 ms; the registry, seen 12 s ago, knows it at 9 ms plus 10.8.0.5.
  std::vector<DroneSummary> sweep{{kB, {route("192.168.1.20", 3)}, true, 0}, {kA, {route("192.168.1.30", 2)}, true, 0}};
  std::vector<DroneSummary> recent{{kB, {route("192.168.1.20", 9), route("10.8.0.5", 40)}, true, 12}};
  auto drones = answer_drones(sweep, recent);
  ASSERT_EQ(drones.size(), 2u);
  EXPECT_EQ(drones[0].hkey, kA);
  // The smaller last_seen_s, the sweep's 0, is kept.
  EXPECT_EQ(drones[1].last_seen_s, 0u);
  EXPECT_EQ(drones[1].routes, (std::vector<Route>{route("192.168.1.20", 9), route("10.8.0.5", 40)}));
}

TEST(Registry, SubnetsAssembly) {
  RegistryState s;
  s.drone_networks = {{ip("192.168.7.0"), 24}, {ip("10.77.1.0"), 24}};
  s.live_networks = {{ip("192.168.77.0"), 24}, {ip("192.168.7.0"), 24}};
  s.known_routes = {{"10.77.1.10", {ip("10.77.1.0"), 24}, kA, 1},
                    {"10.9.0.5", {ip("10.9.0.0"), 24}, kA, 1},
                    {"10.9.0.6", {ip("10.9.0.0"), 24}, kB, 1}};
  std::vector<Cidr> list{{ip("10.77.1.0"), 24}, {ip("10.8.0.77"), 24}};
  EXPECT_EQ(answer_subnets(list, s), (std::vector<std::string>{"10.77.1.0/24", "10.8.0.77/24", "192.168.7.0/24",
                                                               "192.168.77.0/24", "10.9.0.0/24"}));
  EXPECT_TRUE(answer_subnets({}, RegistryState{}).empty());
  // Empty inputs still give both keys, each with an empty array.
  EXPECT_EQ(boost::json::serialize(list_drones_answer({}, {})), R"({"subnets":[],"drones":[]})");
}

TEST(Registry, MergeRefreshesTimeAndLearnsNetworks) {
  Discovery d;  // no routes file path: nothing is written
  const auto t1 = std::chrono::steady_clock::now();
  registry_merge(d, SweepResult{{{kA, {route("10.9.0.5", 40)}, true, 0}}, {{ip("10.9.0.0"), 24}}}, t1);
  // The second sighting, 50 s later, refreshes the timestamp and appends 10.9.1.5.
  registry_merge(d, SweepResult{{{kA, {route("10.9.1.5", 20)}, true, 0}}, {{ip("10.9.0.0"), 24}}}, t1 + std::chrono::seconds(50));
  EXPECT_EQ(d.state.drone_networks.size(), 1u);
  auto recent = recent_drones(d.state, t1 + std::chrono::seconds(60));
  ASSERT_EQ(recent.size(), 1u);
  // Age is measured from the second sighting, 60 - 50 = 10 s, which is inside the window although
  // the first sighting was 60 s earlier.
  EXPECT_EQ(recent[0].last_seen_s, 10u);
  EXPECT_EQ(recent[0].routes, (std::vector<Route>{route("10.9.1.5", 20), route("10.9.0.5", 40)}));
  // Two sightings at different addresses leave two known routes.
  EXPECT_EQ(d.state.known_routes.size(), 2u);
}

}  // namespace
}  // namespace vuzi::discovery
