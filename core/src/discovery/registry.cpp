/*
 * Maintains the drone registry and builds the list-drones answer. Sweeps enter through
 * registry_merge, which first updates the known routes and then folds drones and networks into
 * RegistryState under Discovery's mutex. recent_drones, answer_drones and answer_subnets read that
 * state to form the reply that list_drones_answer renders. Summaries of one hkey are always
 * combined by merge_summary.
 */
#include "discovery/registry.hpp"

#include <algorithm>
#include <unordered_set>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

namespace vuzi::discovery {

void merge_summary(DroneSummary& e, const DroneSummary& n) {
  e.online = e.online || n.online;
  e.last_seen_s = std::min(e.last_seen_s, n.last_seen_s);
  for (const auto& r : n.routes) {
    // Routes match on address only; the incoming route replaces latency, iface and medium all at
    // once.
    auto it = std::find_if(e.routes.begin(), e.routes.end(), [&](const Route& x) { return x.address == r.address; });
    if (it != e.routes.end()) *it = r;
    else e.routes.push_back(r);
  }
  std::stable_sort(e.routes.begin(), e.routes.end(),
                   [](const Route& a, const Route& b) { return a.latency_ms < b.latency_ms; });
}

void merge_into(std::map<std::string, DroneSummary>& map, const DroneSummary& n) {
  auto it = map.find(n.hkey);
  if (it == map.end()) map.emplace(n.hkey, n);
  else merge_summary(it->second, n);
}

void install_known_routes(Discovery& d, std::vector<KnownRoute> routes, std::optional<std::filesystem::path> path) {
  {
    std::lock_guard lock(d.mu);
    // Pruning and the generation bump happen under the lock; set_path runs after the block, when
    // the registry lock is already released.
    d.state.known_routes = prune_routes(std::move(routes), unix_now());
    ++d.state.known_routes_generation;
  }
  if (path) d.routes_file.set_path(std::move(*path));
}

void update_known_routes(Discovery& d, const std::vector<DroneSummary>& drones, const std::vector<Cidr>& networks) {
  const auto now = unix_now();
  std::vector<KnownRoute> snapshot;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(d.mu);
    // When the sightings change nothing, there is no generation bump and no write.
    if (!apply_sightings(d.state.known_routes, drones, networks, now)) return;
    // The copy lets the file write run outside the registry lock, either on the offload task or on
    // the caller's thread. The task keeps a reference to d, so the Discovery must outlive it.
    snapshot = d.state.known_routes;
    generation = ++d.state.known_routes_generation;
  }
  // Generations order the writes, whichever thread gets to run first.
  if (d.offload) d.offload([&d, snapshot = std::move(snapshot), generation] { d.routes_file.write(snapshot, generation); });
  else d.routes_file.write(snapshot, generation);
}

void registry_merge(Discovery& d, const SweepResult& sweep, SteadyTime now) {
  // This call comes before taking the lock because it locks d.mu itself, and std::mutex is not
  // recursive.
  update_known_routes(d, sweep.drones, sweep.networks);
  std::lock_guard lock(d.mu);
  add_missing(d.state.drone_networks, sweep.networks);
  for (const auto& s : sweep.drones) {
    auto it = d.state.drones.find(s.hkey);
    if (it == d.state.drones.end()) {
      d.state.drones.emplace(s.hkey, std::make_pair(s, now));
    } else {
      merge_summary(it->second.first, s);
      // Each sighting refreshes the time from which recent_drones measures age.
      it->second.second = now;
    }
  }
}

std::vector<DroneSummary> recent_drones(const RegistryState& s, SteadyTime now) {
  std::vector<DroneSummary> out;
  for (const auto& [key, entry] : s.drones) {
    // A timestamp later than now counts as age zero rather than a negative age.
    auto age = entry.second > now ? std::chrono::steady_clock::duration::zero() : now - entry.second;
    // The test is strictly greater, so exactly 45 s is still recent and 45.5 s is not.
    if (age > kRecentWindow) continue;
    DroneSummary copy = entry.first;
    // duration_cast truncates, so 30.9 s reports 30.
    copy.last_seen_s = std::uint64_t(std::chrono::duration_cast<std::chrono::seconds>(age).count());
    copy.online = true;
    out.push_back(std::move(copy));
  }
  return out;
}

std::vector<DroneSummary> answer_drones(const std::vector<DroneSummary>& sweep, const std::vector<DroneSummary>& recent) {
  std::map<std::string, DroneSummary> map;
  for (const auto& d : sweep) merge_into(map, d);
  // Registry entries merge second, so for a shared address their route replaces the sweep's; the
  // smaller last_seen_s wins.
  for (const auto& d : recent) merge_into(map, d);
  std::vector<DroneSummary> out;
  for (auto& [k, v] : map) out.push_back(std::move(v));  // std::map orders keys bytewise
  return out;
}

std::vector<std::string> answer_subnets(const std::vector<Cidr>& network_list, const RegistryState& s) {
  std::vector<std::string> out;
  std::unordered_set<std::string> texts;
  auto add = [&](const Cidr& c) {
    if (auto t = cidr_text(c); texts.insert(t).second) out.push_back(std::move(t));
  };
  for (const auto& c : network_list) add(c);
  for (const auto& c : s.drone_networks) add(c);
  for (const auto& c : s.live_networks) add(c);
  for (const auto& r : s.known_routes) add(r.subnet);
  return out;
}

boost::json::value list_drones_answer(const std::vector<std::string>& subnets, const std::vector<DroneSummary>& drones) {
  boost::json::array sn;
  for (const auto& s : subnets) sn.emplace_back(s);
  boost::json::array dr;
  for (const auto& d : drones) dr.push_back(to_json(d));
  boost::json::object o;
  o["subnets"] = std::move(sn);
  o["drones"] = std::move(dr);
  return o;
}

}  // namespace vuzi::discovery
