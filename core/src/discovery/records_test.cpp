/*
 * Serializes one drone with two routes and compares the exact text. This checks member order, and
 * checks that an empty iface is written as an empty string rather than left out.
 */
#include "discovery/records.hpp"

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>
#include <gtest/gtest.h>

namespace vuzi::discovery {
namespace {

TEST(Records, MemberOrderAndEmptyIface) {
  DroneSummary d{"00112233445566778899aabbccddeeff",
                 {Route{"10.0.0.5", 3, true, "", "unknown"}, Route{"192.168.1.7", 9, true, "wlan0", "wifi"}},
                 true,
                 12};
  EXPECT_EQ(boost::json::serialize(to_json(d)),
            R"({"hkey":"00112233445566778899aabbccddeeff","routes":[)"
            R"({"address":"10.0.0.5","latency_ms":3,"reachable":true,"iface":"","medium":"unknown"},)"
            R"({"address":"192.168.1.7","latency_ms":9,"reachable":true,"iface":"wlan0","medium":"wifi"}],)"
            R"("online":true,"last_seen_s":12})");
}

}  // namespace
}  // namespace vuzi::discovery
