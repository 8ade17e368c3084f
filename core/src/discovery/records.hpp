#pragma once
// The two records every discovery path reports: one way to reach a drone, and a drone.
#include <boost/json/fwd.hpp>
#include <cstdint>
#include <string>
#include <vector>

namespace vuzi::discovery {

struct Route {
  std::string address;
  std::uint64_t latency_ms = 0;
  bool reachable = true;
  std::string iface;
  std::string medium = "unknown";  // "ethernet", "wifi", "public" or "unknown"
  bool operator==(const Route&) const = default;
};

struct DroneSummary {
  std::string hkey;
  std::vector<Route> routes;
  bool online = true;
  std::uint64_t last_seen_s = 0;
  bool operator==(const DroneSummary&) const = default;
};

// JSON writers; members always in this order, nothing left out, nothing added.
boost::json::value to_json(const Route& r);
boost::json::value to_json(const DroneSummary& d);

}  // namespace vuzi::discovery
