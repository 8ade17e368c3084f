#pragma once
// The drone registry: what background discovery found, the networks it learned, the known
// routes, and the state the sweeps keep between calls. One lock guards it, taken only for
// short synchronous steps and never together with the routes file's own lock.
#include <boost/json/fwd.hpp>
#include <chrono>
#include <functional>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "discovery/known_routes.hpp"
#include "discovery/network.hpp"
#include "discovery/records.hpp"

namespace vuzi::discovery {

using SteadyTime = std::chrono::steady_clock::time_point;

inline constexpr std::chrono::seconds kRecentWindow{45};

struct SweepResult {
  std::vector<DroneSummary> drones;  // sorted by hkey
  std::vector<Cidr> networks;        // drone networks read from interface listings
};

struct RegistryState {
  std::vector<Ipv4> routed_targets;
  std::size_t routed_cursor = 0;
  std::vector<Cidr> drone_networks;
  std::vector<Cidr> live_networks;
  std::vector<std::string> fingerprint;
  std::vector<KnownRoute> known_routes;
  std::uint64_t known_routes_generation = 0;  // grows with every change of known_routes
  std::optional<SteadyTime> last_gateway_scan;
  std::map<std::string, std::pair<DroneSummary, SteadyTime>> drones;
  bool followup_running = false;
  bool gateway_running = false;
};

// The discovery objects of the process (start-up makes them, the application state holds
// them): the registry behind its lock and the routes file slot.
struct Discovery {
  std::mutex mu;
  RegistryState state;
  RoutesFile routes_file;
  // Where rewriting the routes file runs (it flushes to disk): the runtime's thread for
  // blocking work. Unset, it runs on the caller's thread.
  std::function<void(std::function<void()>)> offload;
};

// Merge rule for two summaries of one drone: routes replaced by address or appended,
// then sorted by latency (stable); online ORed; the smaller last_seen_s kept.
void merge_summary(DroneSummary& existing, const DroneSummary& incoming);
void merge_into(std::map<std::string, DroneSummary>& map, const DroneSummary& incoming);

// Start-up: the loaded (and pruned) routes go into the registry, then the path is stored.
void install_known_routes(Discovery& d, std::vector<KnownRoute> routes, std::optional<std::filesystem::path> path);

// Applies a sweep's sightings to the known routes and rewrites the file when needed.
void update_known_routes(Discovery& d, const std::vector<DroneSummary>& drones, const std::vector<Cidr>& networks);

// Known-routes update, then the sweep's networks and drones into the registry.
void registry_merge(Discovery& d, const SweepResult& sweep, SteadyTime now);

// Registry drones seen at most 45 s before `now`, with their age as last_seen_s.
std::vector<DroneSummary> recent_drones(const RegistryState& s, SteadyTime now);

// The answer's drones: the sweep's, merged with the recent registry drones (registry second).
std::vector<DroneSummary> answer_drones(const std::vector<DroneSummary>& sweep, const std::vector<DroneSummary>& recent);

// The answer's subnet texts: the network list, then the registry's drone networks, live
// networks and known-route subnets, each text once.
std::vector<std::string> answer_subnets(const std::vector<Cidr>& network_list, const RegistryState& s);

boost::json::value list_drones_answer(const std::vector<std::string>& subnets, const std::vector<DroneSummary>& drones);

}  // namespace vuzi::discovery
