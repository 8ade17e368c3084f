/*
 * Tests discover_drone against a fake client that records each request. The cases cover a key
 * accepted whatever the status, latency across a second attempt, the message after two failures,
 * and an address refused before anything is sent.
 */
#include "discovery/discover.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace vuzi::discovery {
namespace {

using device::HttpRequest;
using device::Millis;
using vuzi::testing::answer;
using vuzi::testing::FakeClient;
using vuzi::testing::run_sync;
using vuzi::testing::transport_error;

// Upper-case hex; the summary is expected to carry it lower-cased.
constexpr const char* kKey = "00112233445566778899AABBCCDDEEFF";

TEST(DiscoverDrone, AnyStatusWithAKeyIdentifies) {
  FakeClient client([](const HttpRequest&) { return answer(404, kKey); });
  // The surrounding spaces are gone from the expected route and URL, so normalization trims them.
  auto r = run_sync(discover_drone(client, " 10.1.2.3 "));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->hkey, "00112233445566778899aabbccddeeff");
  ASSERT_EQ(r->routes.size(), 1u);
  EXPECT_EQ(r->routes[0].address, "10.1.2.3");
  EXPECT_EQ(r->routes[0].medium, "public");
  EXPECT_EQ(r->routes[0].iface, "");
  EXPECT_TRUE(r->routes[0].reachable);
  EXPECT_TRUE(r->online);
  EXPECT_EQ(r->last_seen_s, 0u);
  auto reqs = client.requests();
  ASSERT_EQ(reqs.size(), 1u);
  // 5050 is the core port the /hkey URL is built on, and 10000 ms is kDiscoverLimit passed through
  // as the request limit.
  EXPECT_EQ(reqs[0].url, "http://10.1.2.3:5050/hkey");
  ASSERT_TRUE(reqs[0].limit);
  EXPECT_EQ(*reqs[0].limit, Millis(10000));
}

TEST(DiscoverDrone, SecondAttemptAfterPauseCountsInLatency) {
  int calls = 0;
  FakeClient client([&](const HttpRequest&) {
    // The first body is not a key, so a second request is made; its 40 ms delay is part of the
    // measured latency.
    return ++calls == 1 ? answer(200, "not a key", Millis(40)) : answer(200, kKey);
  });
  auto r = run_sync(discover_drone(client, "fe80::1"));
  ASSERT_TRUE(r.ok()) << r.error();
  // An IPv6 address is bracketed in the URL.
  EXPECT_EQ(client.requests().at(1).url, "http://[fe80::1]:5050/hkey");
  EXPECT_GE(r->routes[0].latency_ms, 190u);  // 40 ms first answer + 150 ms pause
}

TEST(DiscoverDrone, TwoFailuresGiveTheMessage) {
  FakeClient client([](const HttpRequest&) { return transport_error(); });
  auto r = run_sync(discover_drone(client, "drone-7.local"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "no drone answered at drone-7.local:5050");
  // Exactly two requests are made before the message is given.
  EXPECT_EQ(client.requests().size(), 2u);
}

TEST(DiscoverDrone, AddressMessageSendsNothing) {
  FakeClient client([](const HttpRequest&) { return answer(200, kKey); });
  auto r = run_sync(discover_drone(client, "ftp://x"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "only HTTP device addresses are supported");
  EXPECT_TRUE(client.requests().empty());
}

}  // namespace
}  // namespace vuzi::discovery
