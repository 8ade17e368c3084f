// The simulated drone's pure parts: fleet files and swarms, flight, periodic silence, and
// the build text after an install.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "drone_auth.hpp"
#include "drone_state.hpp"
#include "sim.hpp"

namespace vuzi::sim {
namespace {

using std::chrono::milliseconds;

TEST(PeriodicQuiet, AnswersThenFallsSilentInTurn) {
  struct Case {
    const char* mode;
    long ms;
    bool quiet;
  };
  // periodic:2:3 has a 5000 ms cycle: it answers from 0 to 1999 ms and is quiet from 2000 to 4999
  // ms. At 50000 ms, periodic:45:20 is 50000 into its 65000 ms cycle, past 45000, so it is quiet.
  const Case cases[] = {
      {"periodic:2:3", 0, false},    {"periodic:2:3", 1999, false}, {"periodic:2:3", 2000, true},
      {"periodic:2:3", 4999, true},  {"periodic:2:3", 5000, false}, {"periodic:2:3", 7500, true},
      {"periodic:45:20:reset", 50000, true}, {"periodic:0:5", 10, true}, {"periodic:5:0", 99999, false},
      {"periodic:0:0", 10, false},   {"periodic:x:1", 10, false},   {"silent", 10, false},
  };
  for (const auto& c : cases) EXPECT_EQ(periodic_quiet(c.mode, milliseconds(c.ms)), c.quiet) << c.mode << " at " << c.ms;
}

TEST(Fleet, SwarmPassesOverKeysNamedLikeOtherDrones) {
  // The page names keys 5a…01 to 5a…04 Shrike-…, Pylon-…, Talon-… and Delta-…
  auto fleet = parse_fleet(R"({"swarm": {"count": 2, "network": "10.80.0.0/21", "avoid_names": ["Shrike", "Talon"]}})");
  ASSERT_EQ(fleet.size(), 2u);
  // Serial 1 is passed over for the first drone and serial 3 for the second, so they get serials 2
  // and 4.
  EXPECT_EQ(fleet[0].hkey, "5a000000000000000000000000000002");
  EXPECT_EQ(fleet[1].hkey, "5a000000000000000000000000000004");
  EXPECT_EQ(fleet[0].name, "swarm-0001");
  // Swarm-only settings must not reach a drone's extra.
  EXPECT_FALSE(fleet[0].extra.contains("avoid_names"));
}

TEST(Fleet, SwarmMakesDronesFromOneTemplate) {
  auto fleet = parse_fleet(R"({
    "drones": [{"name": "solo", "hkey": "ab", "addresses": ["10.1.0.5"], "ports": [8080, 5050]}],
    "swarm": {"count": 300, "network": "10.80.0.0/21", "ports": [8080], "battery_pct": 50, "position": [50.0, 30.0],
              "spread_m": 1000}
  })");
  ASSERT_EQ(fleet.size(), 301u);
  // The solo drone's ports [8080, 5050] come out with 5050 moved first.
  EXPECT_EQ(fleet[0].ports, (std::vector<unsigned short>{5050, 8080}));
  const auto& first = fleet[1];
  const auto& last = fleet[300];
  EXPECT_EQ(first.name, "swarm-0001");
  EXPECT_EQ(first.hkey, "5a000000000000000000000000000001");
  // Drone 300 has serial 300, which is 12c in hex.
  EXPECT_EQ(last.hkey, "5a00000000000000000000000000012c");
  EXPECT_EQ(first.addresses, std::vector<std::string>{"10.80.0.10"});
  EXPECT_EQ(last.addresses, std::vector<std::string>{"10.80.1.53"});  // host 309
  EXPECT_EQ(last.ports, (std::vector<unsigned short>{5050, 8080}));
  EXPECT_EQ(last.extra.at("battery_pct").to_number<int>(), 50);
  // The generated interface carries the swarm's /21 prefix.
  EXPECT_EQ(last.extra.at("interfaces").at(0).at("cidr").as_string(), "10.80.1.53/21");
  EXPECT_FALSE(last.extra.contains("count"));
  // Spread over the disc, no two on one spot.
  double farthest = 0;
  // Index 0 is the solo drone, so the loop checks only the swarm.
  for (std::size_t i = 1; i < fleet.size(); ++i) {
    const auto& p = fleet[i].extra.at("position").as_array();
    // The same metres-per-degree factors as add_swarm convert each position back to metres from
    // the centre.
    const double north = (p[0].to_number<double>() - 50.0) * 111320.0;
    const double east = (p[1].to_number<double>() - 30.0) * 111320.0 * std::cos(50.0 * std::numbers::pi / 180.0);
    farthest = std::max(farthest, std::hypot(north, east));
    if (i > 1) {
      EXPECT_NE(p, fleet[i - 1].extra.at("position").as_array());
    }
  }
  // The outermost drone lies at 1000·√(299.5/300), about 999.2 m, which falls inside both bounds.
  EXPECT_GT(farthest, 900.0);
  EXPECT_LE(farthest, 1000.0);
}

TEST(Fleet, RefusesWhatCannotBeServed) {
  const char* bad[] = {
      R"({"drones": []})",
      R"({"swarm": {"count": 300, "network": "10.80.0.0/24"}})",  // does not fit
      R"({"swarm": {"count": 0, "network": "10.80.0.0/21"}})",
      R"({"swarm": {"count": 5, "network": "10.80.0/21"}})",
      R"({"swarm": {"count": 5, "network": "10.0.0.0/8"}})",
      R"({"drones": [{"name": "no key", "addresses": []}]})",
  };
  for (const char* text : bad) EXPECT_ANY_THROW(parse_fleet(text)) << text;
  // 244 drones from host 10 end at host 253, within the 254 hosts.
  EXPECT_EQ(parse_fleet(R"({"swarm": {"count": 244, "network": "10.80.0.0/24"}})").size(), 244u);
}

TEST(Flight, CirclesItsCentreAtItsSpeedHeadingAlongTheTrack) {
  Flight f;
  f.lat = 50.0, f.lon = 30.0, f.orbit_m = 400, f.speed_ms = 8, f.phase_deg = 30, f.altitude_m = 60, f.climb_m = 0;
  f.battery_pct = 80, f.drain_pct_per_min = 6;
  const double coslat = std::cos(50.0 * std::numbers::pi / 180.0);
  auto metres = [&](const Pose& a, const Pose& b) {
    return std::hypot((b.lat - a.lat) * 111320.0, (b.lon - a.lon) * 111320.0 * coslat);
  };
  Pose centre{};
  centre.lat = 50.0, centre.lon = 30.0;
  for (double t : {0.0, 10.0, 157.0, 1000.0}) {
    const Pose p = pose_at(f, t), q = pose_at(f, t + 0.1);
    // Each pose lies on the 400 m orbit.
    EXPECT_NEAR(metres(centre, p), 400.0, 0.01) << t;
    // At 8 m/s, 0.1 s covers 0.8 m along the track.
    EXPECT_NEAR(metres(p, q), 0.8, 0.01) << t;
    const double bearing = std::atan2((q.lon - p.lon) * coslat, q.lat - p.lat) * 180.0 / std::numbers::pi;
    // remainder folds the difference into ±180°, so headings of 359.9° and 0.1° count as close.
    EXPECT_NEAR(std::remainder(p.heading_deg - bearing, 360.0), 0.0, 0.5) << t;
    EXPECT_GE(p.heading_deg, 0.0);
    EXPECT_LT(p.heading_deg, 360.0);
    EXPECT_EQ(p.altitude_m, 60.0);
    EXPECT_EQ(p.speed_ms, 8.0);
  }
  EXPECT_NEAR(pose_at(f, 0).heading_deg, 120.0, 1e-9);  // a quarter turn ahead of where it starts
  // 80% less 6% per minute for one minute leaves 74%.
  EXPECT_NEAR(pose_at(f, 60).battery_pct, 74.0, 1e-9);
  EXPECT_NEAR(pose_at(f, 3600).battery_pct, 5.0, 1e-9);  // drained, but never empty
  f.battery_pct = 3;
  // A battery already below the 5% floor keeps its own level.
  EXPECT_NEAR(pose_at(f, 3600).battery_pct, 3.0, 1e-9);
}

TEST(Flight, OnTheGroundItStaysPut) {
  Flight f;
  f.lat = 50.0, f.lon = 30.0, f.flying = false, f.phase_deg = 75;
  for (double t : {0.0, 33.0, 600.0}) {
    const Pose p = pose_at(f, t);
    EXPECT_EQ(p.lat, 50.0);
    EXPECT_EQ(p.lon, 30.0);
    EXPECT_EQ(p.altitude_m, 0.0);
    EXPECT_EQ(p.climb_ms, 0.0);
    EXPECT_EQ(p.speed_ms, 0.0);
    EXPECT_EQ(p.heading_deg, 75.0);
  }
}

TEST(BuildText, CarriesTheBuildDate) {
  struct Case {
    const char* name;
    const char* released;
    const char* text;
  };
  // A name without a date of its own gets the release day prepended. A name that already starts
  // with a date, or carries one in month-day-year form, is kept as it is, and so is any name with
  // no release text.
  const Case table[] = {
      {"wendra-nav 2.3.1", "2026-10-15T00:00:00.000Z", "2026-10-15 wendra-nav 2.3.1"},
      {"2026-09-30 corvel-flight v4.11.2", "2026-10-01T00:00:00.000Z", "2026-09-30 corvel-flight v4.11.2"},
      {"Oct 28 2026 14:02:11 corvel-flight 4.12.0 [Corvel 4.12]", "2026-10-28T00:00:00.000Z",
       "Oct 28 2026 14:02:11 corvel-flight 4.12.0 [Corvel 4.12]"},
      {"corvel-flight nightly", "", "corvel-flight nightly"},
      {"October build", "2026-10-02", "2026-10-02 October build"},
  };
  for (const auto& c : table) EXPECT_EQ(build_text(c.name, c.released), c.text) << c.name;
}

TEST(DroneAuth, SignsAsTheServiceChecks) {
  // Values from an independent HMAC-SHA256 (Node's crypto) over the same texts.
  const std::string credential = "q0PO4yS4l2eK6oB4f2mtuo4zP1k3kMdG8et3dBpNv2U";
  const std::string hkey = "de010000000000000000000000000009";
  const std::string nonce = "0123456789abcdef0123456789abcdef";
  struct Case {
    const char* what;
    std::string text, mac;
  };
  const Case cases[] = {
      {"claim proof", claim_text(hkey, "nonce-0123456789abcdef"),
       "6425671b77b8b454c57aaaf53c331190f827f09f7ab670a4430fdf17cc5df15e"},
      {"report", request_text("POST", "/api/v1/builds/assignment/installed/", hkey, "1797000000", nonce,
                              R"({"hkey":"de010000000000000000000000000009","build":"wendra-nav 2.3.1"})"),
       "8f9d499b014864346397833d5d3227f42fb9544be420be0676f7d07280414a9d"},
      {"read without a body", request_text("GET", "/api/v1/builds/assignment/?hkey=" + hkey, hkey, "1797000000", nonce, ""),
       "3dea13aed039311da1eafebf3b256345ff5d6ed726d5884e36c99239e7c940a4"},
  };
  for (const auto& c : cases) EXPECT_EQ(credential_hmac(credential, c.text), c.mac) << c.what;
  // Adding a single character to the credential changes the MAC.
  EXPECT_NE(credential_hmac(credential + "x", cases[0].text), cases[0].mac);

  const auto h = drone_auth_headers(credential, hkey, "GET", "/api/v1/builds/assignment/?hkey=" + hkey, "", 1797000000, nonce);
  // The headers come in a fixed order: drone key, timestamp, nonce, then MAC.
  ASSERT_EQ(h.size(), 4u);
  EXPECT_EQ(h[0], (std::pair<std::string, std::string>{"X-Vuzi-Drone", hkey}));
  EXPECT_EQ(h[1].second, "1797000000");
  EXPECT_EQ(h[2].second, nonce);
  // The header MAC equals the body-less GET case, so the headers sign the same text that
  // request_text builds.
  EXPECT_EQ(h[3].second, cases[2].mac);
}

TEST(DroneAuth, ComparesSecretsWhole) {
  EXPECT_TRUE(same_secret("abc", "abc"));
  EXPECT_FALSE(same_secret("abc", "abd"));
  // Secrets of different lengths never compare equal, even when one is a prefix of the other.
  EXPECT_FALSE(same_secret("abc", "ab"));
  EXPECT_FALSE(same_secret("", "a"));
}

}  // namespace
}  // namespace vuzi::sim
