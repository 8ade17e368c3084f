#include "discovery/list_drones.hpp"

#include "discovery/task_spawn.hpp"

#include <boost/asio/this_coro.hpp>
#include <boost/json/value.hpp>
#include <exception>
#include <unordered_set>

namespace vuzi::discovery {

namespace asio = boost::asio;

std::vector<Ipv4> routed_host_targets(const std::vector<Cidr>& candidates, const std::vector<Cidr>& sweep_networks) {
  std::vector<Cidr> kept;
  CidrIndex seen;
  for (const auto& c : candidates) {
    if (!(c.prefix == 32 || (c.prefix >= 21 && c.prefix <= 30))) continue;
    const Ipv4 net = network_address(c);
    if (!(is_private_or_link_local(net) || is_shared_space(net)) || (net >> 24) == 169) continue;
    if (contained_in_any(sweep_networks, net)) continue;
    if (const Cidr n{net, c.prefix}; seen.insert(n)) kept.push_back(n);
  }
  // First host of each network, then the second of each..., up to the limit: only the
  // hosts taken are ever worked out, however many networks there are.
  std::vector<Ipv4> out;
  std::vector<std::size_t> counts(kept.size());
  for (std::size_t k = 0; k < kept.size(); ++k) counts[k] = host_count(kept[k]);
  for (std::size_t i = 0; out.size() < kRoutedTargetsMax; ++i) {
    bool any = false;
    for (std::size_t k = 0; k < kept.size() && out.size() < kRoutedTargetsMax; ++k) {
      if (i >= counts[k]) continue;
      any = true;
      out.push_back(host_at(kept[k], i));
    }
    if (!any) break;
  }
  return out;
}

std::optional<std::vector<Ipv4>> plan_followup(RegistryState& s, std::vector<Ipv4> targets,
                                               const std::vector<Cidr>& sweep_networks) {
  if (s.followup_running || targets.empty()) return std::nullopt;
  if (targets != s.routed_targets) {
    s.routed_targets = std::move(targets);
    s.routed_cursor = 0;
  }
  std::vector<Ipv4> list;
  std::unordered_set<Ipv4> taken;
  auto add = [&](Ipv4 a) {
    if (list.size() < kFollowupMax && taken.insert(a).second) list.push_back(a);
  };
  for (const auto& r : s.known_routes)
    if (auto a = parse_ipv4(r.address); a && !contained_in_any(sweep_networks, *a)) add(*a);
  for (const auto& [key, entry] : s.drones)
    for (const auto& r : entry.first.routes)
      if (auto a = parse_ipv4(r.address); a && !contained_in_any(sweep_networks, *a)) add(*a);
  if (list.size() < kFollowupMax) {
    const auto& t = s.routed_targets;
    const std::size_t k = std::min(kFollowupMax - list.size(), t.size());
    for (std::size_t i = 0; i < k; ++i) add(t[(s.routed_cursor + i) % t.size()]);  // skipped ones still count
    s.routed_cursor = (s.routed_cursor + k) % t.size();
  }
  s.followup_running = true;
  return list;
}

bool plan_gateway_scan(RegistryState& s, std::vector<std::string> fingerprint, SteadyTime now) {
  bool changed = false;
  if (fingerprint != s.fingerprint) {
    s.fingerprint = std::move(fingerprint);
    s.live_networks.clear();
    changed = true;
  }
  if (s.gateway_running) return false;
  if (s.last_gateway_scan && !changed && now - *s.last_gateway_scan < kGatewayRescan) return false;
  s.last_gateway_scan = now;
  s.gateway_running = true;
  return true;
}

asio::awaitable<void> followup_probe(Discovery& d, const ProbeEnv& env, std::vector<Ipv4> addresses) {
  auto result = co_await host_sweep(env, std::move(addresses), kFollowupConcurrency);
  registry_merge(d, result, std::chrono::steady_clock::now());
}

namespace {

// Background tasks outlive the call that starts them; each clears its own running flag
// when it ends, however it ends.
template <class Task>
void start_background(Discovery& d, const ProbeEnv& env, Task task, bool RegistryState::*flag) {
  spawn_probe_task(env, env.executor, std::move(task), [&d, flag](std::exception_ptr e) {
    if (e) {
      try {
        std::rethrow_exception(e);
      } catch (const device::LocalExhaustion& ours) {
        device::log_once(ours);  // nobody waits for this task's answer
      } catch (...) {
      }
    }
    std::lock_guard lock(d.mu);
    d.state.*flag = false;
  });
}

}  // namespace

asio::awaitable<boost::json::value> list_drones(Discovery& d, const ProbeEnv& env,
                                                std::vector<std::string> extra_ranges) {
  // 1-2. Networks, and every host of the swept ones once.
  const SystemTables tables = env.tables();
  const auto adapters = adapter_networks(tables.addresses);
  const auto networks = network_list(adapters, extra_ranges);
  const auto sweep_networks = sweep_network_list(adapters, extra_ranges);
  std::vector<Ipv4> hosts;
  std::unordered_set<Ipv4> seen;
  for (const auto& n : sweep_networks)
    for (Ipv4 h : enumerate_hosts(n))
      if (seen.insert(h).second) hosts.push_back(h);

  // 3-4. Sweep, and remember what answered. A host slow to give its identity costs its own
  // time, not the sweep's: the sweep answers once every host had its connect attempt (and
  // a moment more), and a drone identified later joins the registry, where the next call
  // finds it.
  LateIdentities late{identity_wait(hosts.size(), kSweepConcurrency),
                      [&d](SweepResult r) { registry_merge(d, r, std::chrono::steady_clock::now()); }};
  auto sweep = co_await host_sweep(env, std::move(hosts), kSweepConcurrency, std::move(late));
  update_known_routes(d, sweep.drones, sweep.networks);

  // 5. The answer's drones: this sweep's plus what background work saw recently.
  std::vector<DroneSummary> recent;
  {
    std::lock_guard lock(d.mu);
    recent = recent_drones(d.state, std::chrono::steady_clock::now());
  }
  auto drones = answer_drones(sweep.drones, recent);

  // 6. Follow-up probe of remembered and routed addresses outside the swept networks.
  const SystemTables now_tables = env.tables();
  const auto route_networks = route_table_networks(now_tables);
  std::vector<Cidr> candidates = sweep.networks;
  {
    std::lock_guard lock(d.mu);
    for (const auto& c : d.state.drone_networks) candidates.push_back(c);
    for (const auto& c : route_networks) candidates.push_back(c);
    for (const auto& c : d.state.live_networks) candidates.push_back(c);
    for (const auto& r : d.state.known_routes) candidates.push_back(r.subnet);
  }
  auto targets = routed_host_targets(candidates, sweep_networks);
  std::optional<std::vector<Ipv4>> followup;
  {
    std::lock_guard lock(d.mu);
    followup = plan_followup(d.state, std::move(targets), sweep_networks);
  }
  if (followup) start_background(d, env, followup_probe(d, env, std::move(*followup)), &RegistryState::followup_running);

  // 7. Gateway scan, at most once a minute unless the desktop's networks changed.
  bool scan = false;
  {
    auto fingerprint = adapter_fingerprint(now_tables);
    std::lock_guard lock(d.mu);
    scan = plan_gateway_scan(d.state, std::move(fingerprint), std::chrono::steady_clock::now());
  }
  if (scan) start_background(d, env, gateway_scan(d, env, sweep_networks), &RegistryState::gateway_running);

  // 8. Answer.
  std::vector<std::string> subnets;
  {
    std::lock_guard lock(d.mu);
    subnets = answer_subnets(networks, d.state);
  }
  co_return list_drones_answer(subnets, drones);
}

}  // namespace vuzi::discovery
