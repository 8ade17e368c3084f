/*
 * Tests the relay's three checks: which paths a grant's use and port may fetch, that grants go
 * only to addresses learned from discovery answers and to permitted ports, and that grants expire
 * after idle time and stay bounded in number. The grant tests call learn() first, because grant()
 * refuses any address it has not learned. Times are passed in explicitly, so expiry can be traced
 * without waiting.
 */
#include "relay.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

namespace vuzi::bridge {
namespace {

using Clock = RelayGrants::Clock;

// Each case pairs a use, a port and a path with the answer relay_path_allowed must give.
TEST(RelayPaths, OnlyTheCameraAndModulePages) {
  struct Case {
    RelayUse use;
    unsigned short port;
    const char* path;
    bool allowed;
  };
  // Camera grants reach only /quality and /camera on 8080; page grants on 8080 get pages and
  // static files but no command path, whatever its ending; ports 5050 and 22 are refused. The last
  // rows are malformed paths (empty, relative, dot segments, a doubled slash, a space, CR LF,
  // percent-encoded dots, a backslash), each refused.
  const Case cases[] = {
      {RelayUse::Camera, 8080, "/quality", true},
      {RelayUse::Camera, 8080, "/camera", true},
      {RelayUse::Camera, 8080, "/", false},
      {RelayUse::Camera, 8080, "/locals", false},
      {RelayUse::Camera, 8080, "/camera/../setpass/x", false},
      {RelayUse::Camera, 8000, "/camera", false},
      {RelayUse::Page, 8080, "/", true},
      {RelayUse::Page, 8080, "/static/app.js", true},
      {RelayUse::Page, 8080, "/style.css", true},
      {RelayUse::Page, 8080, "/setpass/abc.css", false},  // a command, whatever its ending
      {RelayUse::Page, 8080, "/pass/0123", false},
      {RelayUse::Page, 8080, "/removepass", false},
      {RelayUse::Page, 8080, "/pubaddr/start", false},
      {RelayUse::Page, 8080, "/locals", false},
      {RelayUse::Page, 8080, "/cpujson", false},
      {RelayUse::Page, 8080, "/quality", false},
      {RelayUse::Page, 8000, "/", true},
      {RelayUse::Page, 8000, "/api/state", true},
      {RelayUse::Page, 8200, "/index.html", true},
      {RelayUse::Page, 8300, "/", true},
      {RelayUse::Page, 5050, "/", false},  // the core service: reboot, shutdown, installs
      {RelayUse::Page, 5050, "/reboot", false},
      {RelayUse::Page, 22, "/", false},
      {RelayUse::Page, 8000, "", false},
      {RelayUse::Page, 8000, "relative", false},
      {RelayUse::Page, 8000, "/a/../b", false},
      {RelayUse::Page, 8000, "/a/..", false},
      {RelayUse::Page, 8000, "//elsewhere.example/", false},
      {RelayUse::Page, 8000, "/a b", false},
      {RelayUse::Page, 8000, "/a\r\nHost: x", false},
      {RelayUse::Page, 8000, "/%2e%2e/x", false},
      {RelayUse::Page, 8000, "/a\\b", false},
  };
  // The port and path in the failure message name the row that failed.
  for (const auto& c : cases)
    EXPECT_EQ(relay_path_allowed(c.use, c.port, c.path), c.allowed) << c.port << " " << c.path;
}

TEST(RelayGrants, OnlyForDronesDiscoveryReported) {
  RelayGrants g;
  // Both answer shapes are learned: a list whose drones carry routes, and a single drone's answer.
  // Every route address counts, so the one drone with two routes gives two known addresses.
  g.learn(boost::json::parse(R"({"subnets":["10.77.1.0/24"],"drones":[
      {"hkey":"a1","routes":[{"address":"10.77.1.10","latency_ms":1,"reachable":true,"iface":"","medium":"unknown"},
                              {"address":"10.77.2.10","latency_ms":2,"reachable":true,"iface":"","medium":"unknown"}],
       "online":true,"last_seen_s":0}]})"));
  g.learn(boost::json::parse(R"({"hkey":"b2","routes":[{"address":"raven.pub.norvale.example","latency_ms":9,
      "reachable":true,"iface":"","medium":"public"}],"online":true,"last_seen_s":0})"));
  for (auto a : {"10.77.1.10", "10.77.2.10", "raven.pub.norvale.example"}) EXPECT_TRUE(g.known(a)) << a;
  // A neighbour of a learned address is still unknown.
  EXPECT_FALSE(g.known("10.77.1.11"));

  struct Case {
    const char* address;
    long long port;
    RelayUse use;
    const char* error;  // empty: granted
  };
  // The refusals cover an unlearned address, loopback, ports outside the allowed set (70000 is
  // beyond 16 bits), and a camera grant on a module port; each message is checked word for word.
  const Case cases[] = {
      {"10.77.1.10", 8080, RelayUse::Camera, ""},
      {"raven.pub.norvale.example", 8000, RelayUse::Page, ""},
      {"10.77.1.11", 8080, RelayUse::Camera, "not a drone this bridge has found: 10.77.1.11"},
      {"127.0.0.1", 8080, RelayUse::Page, "not a drone this bridge has found: 127.0.0.1"},
      {"10.77.1.10", 5050, RelayUse::Page, "port 5050 is not a drone's camera or module page"},
      {"10.77.1.10", 22, RelayUse::Page, "port 22 is not a drone's camera or module page"},
      {"10.77.1.10", 70000, RelayUse::Page, "port 70000 is not a drone's camera or module page"},
      {"10.77.1.10", 8000, RelayUse::Camera, "the camera is on port 8080, not 8000"},
  };
  for (const auto& c : cases) {
    auto r = g.grant(c.address, c.port, c.use);
    if (*c.error) {
      ASSERT_FALSE(r) << c.address << ":" << c.port;
      EXPECT_EQ(r.error(), c.error);
    } else {
      ASSERT_TRUE(r) << r.error();
      // A granted id is 32 characters, and find() on it returns the address and port it was
      // granted for.
      EXPECT_EQ(r->size(), 32u);
      auto found = g.find(*r);
      ASSERT_TRUE(found);
      EXPECT_EQ(found->address, c.address);
      EXPECT_EQ(found->port, c.port);
    }
  }
}

TEST(RelayGrants, ExpireWhenUnusedAndStayBounded) {
  RelayGrants g;
  g.learn(boost::json::parse(R"({"hkey":"a1","routes":[{"address":"10.0.0.1"}]})"));
  const auto t0 = Clock::now();
  auto id = g.grant("10.0.0.1", 8080, RelayUse::Camera, t0);
  ASSERT_TRUE(id);
  // The same inputs at the same moment still yield a different id.
  EXPECT_NE(*g.grant("10.0.0.1", 8080, RelayUse::Camera, t0), *id) << "every grant is new";
  // Each use starts its idle time again.
  EXPECT_TRUE(g.find(*id, t0 + kGrantIdle - std::chrono::seconds(1)));
  // The find at t0+10min-1s restarted the idle time, so t0+20min-2s is still inside ten minutes of
  // that use. t0+30min is ten minutes and two seconds after the last use, so the grant is gone.
  EXPECT_TRUE(g.find(*id, t0 + 2 * kGrantIdle - std::chrono::seconds(2)));
  EXPECT_FALSE(g.find(*id, t0 + 3 * kGrantIdle));
  // Asking again at t0, before any earlier expiry time, still finds nothing once expiry has been
  // seen.
  EXPECT_FALSE(g.find(*id, t0)) << "an expired grant is gone for good";
  // An id of the right length and form that was never granted finds nothing.
  EXPECT_FALSE(g.find("0123456789abcdef0123456789abcdef", t0));

  // More grants than the cap: the one unused longest goes first.
  auto first = *g.grant("10.0.0.1", 8080, RelayUse::Camera, t0);
  // Together with first, kMaxGrants more grants at 1 ms steps go past the cap. first, unused since
  // t0, must be dropped, and it is looked for at t0+1s, long before its idle expiry.
  for (std::size_t i = 1; i <= kMaxGrants; ++i) ASSERT_TRUE(g.grant("10.0.0.1", 8080, RelayUse::Camera, t0 + std::chrono::milliseconds(i)));
  EXPECT_FALSE(g.find(first, t0 + std::chrono::seconds(1)));
}

}  // namespace
}  // namespace vuzi::bridge
