/*
 * Tests list_drones' planning steps without a network. They cover which routed hosts are targeted
 * and in what interleaved order, how the follow-up list combines remembered and routed addresses
 * through a rotating cursor, when a gateway scan may start, which gateway candidates remain after
 * exclusions, and the trace text forms. RegistryState is built and edited directly between calls.
 */
#include "discovery/list_drones.hpp"

#include <gtest/gtest.h>

namespace vuzi::discovery {
namespace {

Ipv4 ip(const char* t) { return *parse_ipv4(t); }
// Turns addresses into text so failures print readable lists.
std::vector<std::string> texts(const std::vector<Ipv4>& v) {
  std::vector<std::string> out;
  for (auto a : v) out.push_back(format_ipv4(a));
  return out;
}

TEST(RoutedTargets, KeptNetworksInterleaved) {
  std::vector<Cidr> sweep{{ip("10.77.1.0"), 24}};
  std::vector<Cidr> candidates{
      {ip("10.9.0.0"), 30},      // 2 hosts
      {ip("10.77.1.0"), 28},     // lies in a swept network
      {ip("10.5.5.5"), 32},      // single host
      {ip("8.8.8.0"), 24},       // public
      {ip("169.254.1.0"), 24},   // link-local is never a remote network
      {ip("10.20.0.0"), 16},     // too wide
      {ip("10.9.0.3"), 30},      // same network once masked
      {ip("100.64.0.0"), 30},    // shared space
  };
  EXPECT_EQ(texts(routed_host_targets(candidates, sweep)),
            (std::vector<std::string>{"10.9.0.1", "10.5.5.5", "100.64.0.1", "10.9.0.2", "100.64.0.2"}));

  // Capped at 8192 addresses.
  std::vector<Cidr> many;
  for (unsigned i = 0; i < 5; ++i) many.push_back(Cidr{ip("10.40.0.0") + (i << 11), 21});
  auto capped = routed_host_targets(many, {});
  EXPECT_EQ(capped.size(), 8192u);
  // Interleaving puts the second network's first host at index 1.
  EXPECT_EQ(format_ipv4(capped[1]), "10.40.8.1");
}

TEST(Followup, KnownRoutesRegistryRoutesThenRotatingCursor) {
  RegistryState s;
  std::vector<Cidr> sweep{{ip("10.77.1.0"), 24}};
  s.known_routes = {{"10.9.0.5", {}, "k", 1}, {"10.77.1.10", {}, "k", 1}};
  s.drones["k"] = {DroneSummary{"k", {Route{"10.9.0.6", 1, true, "", ""}, Route{"host.lan", 2, true, "", ""}, Route{"10.9.0.5", 3, true, "", ""}}}, {}};
  std::vector<Ipv4> targets;
  for (unsigned i = 1; i <= 200; ++i) targets.push_back(ip("10.50.0.0") + i);

  auto first = plan_followup(s, targets, sweep);
  ASSERT_TRUE(first);
  // With 2 addresses listed, k = 128 - 2 = 126 routed targets are taken from index 0, leaving the
  // cursor at 126.
  EXPECT_EQ(first->size(), 128u);
  EXPECT_EQ(format_ipv4((*first)[0]), "10.9.0.5");
  EXPECT_EQ(format_ipv4((*first)[1]), "10.9.0.6");
  EXPECT_EQ(format_ipv4((*first)[2]), "10.50.0.1");
  EXPECT_EQ(s.routed_cursor, 126u);
  EXPECT_TRUE(s.followup_running);
  EXPECT_FALSE(plan_followup(s, targets, sweep)) << "already running";

  s.followup_running = false;
  auto second = plan_followup(s, targets, sweep);  // same list: the cursor carries on and wraps
  ASSERT_TRUE(second);
  EXPECT_EQ(format_ipv4((*second)[2]), "10.50.0.127");
  EXPECT_EQ(format_ipv4(second->back()), "10.50.0.52");
  EXPECT_EQ(s.routed_cursor, 52u);

  s.followup_running = false;
  // Any change to the target list resets the cursor to 0.
  targets.pop_back();  // a different list starts over
  auto third = plan_followup(s, targets, sweep);
  EXPECT_EQ(format_ipv4((*third)[2]), "10.50.0.1");

  s.followup_running = false;
  // Known routes alone do not start a probe; empty routed targets mean no follow-up.
  EXPECT_FALSE(plan_followup(s, {}, sweep)) << "no routed targets, no probe";
}

TEST(Followup, TargetAlreadyListedStillCountsTowardsK) {
  RegistryState s;
  s.known_routes = {{"10.50.0.1", {}, "k", 1}};
  std::vector<Ipv4> targets{ip("10.50.0.1"), ip("10.50.0.2")};
  auto list = plan_followup(s, targets, {});
  EXPECT_EQ(texts(*list), (std::vector<std::string>{"10.50.0.1", "10.50.0.2"}));
  EXPECT_EQ(s.routed_cursor, 0u);  // k = 2 over a list of 2
}

// Only a start updates the last scan time, so at 50 s the last start is still at 31 s and 91 s is
// the first moment 60 s have passed. A fingerprint change while a scan is running is stored and
// clears live networks, but starts nothing.
TEST(GatewayPlan, SixtySecondRuleAndFingerprintChange) {
  RegistryState s;
  const auto t0 = std::chrono::steady_clock::now();
  using std::chrono::seconds;
  std::vector<std::string> fp1{"10.77.1.2/24"}, fp2{"10.77.1.2/24", "10.77.2.2/24"};
  struct Step {
    const char* what;
    std::vector<std::string> fp;
    seconds at;
    bool running_before;
    bool starts;
  };
  const Step steps[] = {
      {"first call", fp1, seconds(0), false, true},
      {"scan still running", fp1, seconds(5), true, false},
      {"finished, within 60 s", fp1, seconds(30), false, false},
      {"changed fingerprint starts at once", fp2, seconds(31), false, true},
      {"changed while running: stored, no start", fp1, seconds(40), true, false},
      {"then waits for the 60 s rule", fp1, seconds(50), false, false},
      {"60 s after the last start", fp1, seconds(91), false, true},
  };
  for (const auto& st : steps) {
    s.gateway_running = st.running_before;
    // Refilled before each step so the check below can tell whether this call cleared it.
    s.live_networks = {{ip("192.168.77.0"), 24}};
    // Computed before the call, because the call stores the new fingerprint.
    const bool changed = st.fp != s.fingerprint;
    EXPECT_EQ(plan_gateway_scan(s, st.fp, t0 + st.at), st.starts) << st.what;
    EXPECT_EQ(s.live_networks.empty(), changed) << st.what;
    EXPECT_EQ(s.fingerprint, st.fp);
  }
}

TEST(GatewayScan, ProbeListAndExclusions) {
  auto all = gateway_probe_list(kGatewayPasses[0], {});
  // There are 256 candidates in 192.168.x.0, then 256 in 10.x.0.0 (from index 256), then 16 from
  // 172.16 to 172.31 (indices 512 to 527). Pass 2 uses host 254, so index 300 is 10.44.0.254.
  ASSERT_EQ(all.size(), 528u);
  EXPECT_EQ(format_ipv4(all[0].target), "192.168.0.1");
  EXPECT_EQ(format_ipv4(all[256].target), "10.0.0.1");
  EXPECT_EQ(format_ipv4(all[527].target), "172.31.0.1");
  EXPECT_EQ(format_ipv4(gateway_probe_list(kGatewayPasses[2], {})[300].target), "10.44.0.254");

  auto has = [](const std::vector<GatewayTarget>& l, const char* net) {
    return std::any_of(l.begin(), l.end(), [&](const GatewayTarget& t) { return t.network.base == ip(net); });
  };
  struct Case {
    Cidr excluded;
    const char* candidate;
    bool probed;
  };
  const Case cases[] = {
      {{ip("192.168.5.0"), 24}, "192.168.5.0", false},
      {{ip("192.168.5.128"), 25}, "192.168.5.0", false},
      {{ip("192.168.5.77"), 32}, "192.168.5.0", false},
      {{ip("192.168.0.0"), 21}, "192.168.7.0", false},
      {{ip("192.168.0.0"), 21}, "192.168.8.0", true},
      {{ip("10.3.0.0"), 16}, "10.3.0.0", false},
      {{ip("10.3.7.0"), 24}, "10.3.0.0", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(has(gateway_probe_list(kGatewayPasses[1], {c.excluded}), c.candidate), c.probed)
        << cidr_text(c.excluded) << " vs " << c.candidate;
}

TEST(Trace, DurationsAndPassNames) {
  using namespace std::chrono;
  // The unit follows the magnitude. Whole values print without a fraction, and fractions keep
  // every digit down to the nanosecond, as in 1.000000001s.
  const std::pair<nanoseconds, const char*> cases[] = {
      {milliseconds(1500), "1.5s"},        {microseconds(812300), "812.3ms"}, {seconds(2), "2s"},
      {nanoseconds(1'000'000'001), "1.000000001s"}, {microseconds(35), "35\xC2\xB5s"}, {nanoseconds(7), "7ns"},
  };
  for (auto [d, want] : cases) EXPECT_EQ(format_duration(d), want);
  EXPECT_EQ(pass_text(kGatewayPasses[0]), "(1, Echo)");
  EXPECT_EQ(pass_text(kGatewayPasses[3]), "(254, Tcp(80))");
  EXPECT_EQ(pass_text(kGatewayPasses[4]), "(1, Tcp(443))");
}

}  // namespace
}  // namespace vuzi::discovery
