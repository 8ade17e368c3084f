#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "discovery/list_drones.hpp"
#include "discovery/permits.hpp"
#include "discovery/task_spawn.hpp"

namespace vuzi::discovery {

namespace asio = boost::asio;

const GatewayPass kGatewayPasses[5] = {
    {1, ProbeKind::Echo, 0}, {1, ProbeKind::Tcp, 80}, {254, ProbeKind::Echo, 0}, {254, ProbeKind::Tcp, 80}, {1, ProbeKind::Tcp, 443},
};

std::string pass_text(const GatewayPass& p) {
  std::string kind = p.kind == ProbeKind::Echo ? "Echo" : "Tcp(" + std::to_string(p.port) + ")";
  return "(" + std::to_string(p.host_octet) + ", " + kind + ")";
}

namespace {

std::vector<Cidr> gateway_candidates() {
  std::vector<Cidr> out;
  for (Ipv4 n = 0; n < 256; ++n) out.push_back(Cidr{(192u << 24) | (168u << 16) | (n << 8), 24});
  for (Ipv4 n = 0; n < 256; ++n) out.push_back(Cidr{(10u << 24) | (n << 16), 24});
  for (Ipv4 n = 16; n < 32; ++n) out.push_back(Cidr{(172u << 24) | (n << 16), 24});
  return out;
}

}  // namespace

std::vector<GatewayTarget> gateway_probe_list(const GatewayPass& pass, const std::vector<Cidr>& exclusion) {
  static const std::vector<Cidr> candidates = gateway_candidates();
  // A network that holds the candidate, or one whose base shares its first three octets
  // (a /25 or smaller inside it), excludes it: each excluding network covers a run of
  // /24 numbers. The runs, sorted and merged, are looked up by binary search, so that a
  // list of networks as long as a drone's answer allows costs little.
  std::vector<std::pair<Ipv4, Ipv4>> runs;
  runs.reserve(exclusion.size());
  for (const auto& e : exclusion) {
    if (e.prefix >= 24) {
      runs.emplace_back(e.base >> 8, e.base >> 8);
    } else {
      const Ipv4 net = network_address(e);
      runs.emplace_back(net >> 8, (net | ~prefix_mask(e.prefix)) >> 8);
    }
  }
  std::sort(runs.begin(), runs.end());
  std::vector<std::pair<Ipv4, Ipv4>> merged;
  for (const auto& r : runs) {
    if (!merged.empty() && r.first <= merged.back().second + 1) merged.back().second = std::max(merged.back().second, r.second);
    else merged.push_back(r);
  }
  auto excluded = [&](Ipv4 slash24) {
    auto it = std::upper_bound(merged.begin(), merged.end(), std::make_pair(slash24, ~Ipv4(0)));
    return it != merged.begin() && std::prev(it)->second >= slash24;
  };
  std::vector<GatewayTarget> out;
  for (const auto& c : candidates)
    if (!excluded(c.base >> 8)) out.push_back(GatewayTarget{c, c.base | pass.host_octet});
  return out;
}

std::string format_duration(std::chrono::nanoseconds d) {
  // The form Rust's Duration debug output takes: largest fitting unit, no trailing zeros.
  std::uint64_t ns = d.count() < 0 ? 0 : std::uint64_t(d.count());
  auto fmt = [](std::uint64_t whole, std::uint64_t frac, int digits, const char* unit) {
    std::string f = std::to_string(frac);
    f.insert(0, std::size_t(digits) - f.size(), '0');
    while (!f.empty() && f.back() == '0') f.pop_back();
    return std::to_string(whole) + (f.empty() ? "" : "." + f) + unit;
  };
  if (ns >= 1'000'000'000) return fmt(ns / 1'000'000'000, ns % 1'000'000'000, 9, "s");
  if (ns >= 1'000'000) return fmt(ns / 1'000'000, ns % 1'000'000, 6, "ms");
  if (ns >= 1'000) return fmt(ns / 1'000, ns % 1'000, 3, "\xC2\xB5s");
  return std::to_string(ns) + "ns";
}

void discovery_trace(const std::string& text) {
  if (!std::getenv("NORVALE_LINK_TRACE")) return;  // looked up for every line
  std::string line = "[discovery] " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);
constexpr device::Millis kGatewayConnectLimit{2500};
using Channel = asio::experimental::concurrent_channel<void(boost::system::error_code, Ipv4)>;

// One gateway probe: sends the candidate's network when the target answered, 0 otherwise
// (0.0.0.0 is never a candidate), so the scan knows when every probe has ended.
asio::awaitable<void> gateway_probe(const ProbeEnv& env, GatewayPass pass, GatewayTarget t,
                                    std::shared_ptr<PermitPool> permits, std::shared_ptr<Channel> answers) {
  bool answered = false;
  co_await permits->acquire();
  try {
    if (env.tasks && env.tasks->stopping()) {
      // shutting down: nothing more is probed
    } else if (pass.kind == ProbeKind::Echo) {
      answered = co_await env.echo(t.target);
    } else {
      std::string to = format_ipv4(t.target);
      auto r = co_await env.connect(std::move(to), pass.port, kGatewayConnectLimit);
      // A refused or reset connection still proves a host is there.
      answered = r.outcome == device::ConnectOutcome::Connected || r.outcome == device::ConnectOutcome::Refused ||
                 r.outcome == device::ConnectOutcome::Reset;
    }
  } catch (...) {
    answered = false;
  }
  permits->release();
  answers->try_send(boost::system::error_code{}, answered ? t.network.base : Ipv4(0));
}

}  // namespace

asio::awaitable<void> gateway_scan(Discovery& d, const ProbeEnv& env, std::vector<Cidr> base_networks) {
  auto ex = co_await asio::this_coro::executor;
  const auto scan_start = Clock::now();
  for (const auto& pass : kGatewayPasses) {
    std::vector<Cidr> exclusion = base_networks;
    {
      std::lock_guard lock(d.mu);
      for (const auto& c : d.state.drone_networks) exclusion.push_back(c);
      for (const auto& c : d.state.live_networks) exclusion.push_back(c);
    }
    auto probes = gateway_probe_list(pass, exclusion);
    auto permits = std::make_shared<PermitPool>(ex, pass.kind == ProbeKind::Echo ? 128 : 256);
    // Room for every answer, so a probe never waits on the scan while it sweeps.
    auto answers = std::make_shared<Channel>(ex, probes.size() + 1);
    for (const auto& t : probes)
      spawn_probe_task(env, ex, gateway_probe(env, pass, t, permits, answers), [answers](std::exception_ptr e) {
        // A probe cancelled before it could answer still counts as one that found nothing.
        if (e) answers->try_send(boost::system::error_code{}, Ipv4(0));
      });
    const auto pass_start = Clock::now();
    std::size_t new_live = 0, swept = 0;

    for (std::size_t i = 0; i < probes.size(); ++i) {
      auto [ec, base] = co_await answers->async_receive(tuple_awaitable);
      if (ec || base == 0) continue;
      const Cidr network{base, 24};
      bool sweep_it = false;
      {
        std::lock_guard lock(d.mu);
        if (std::find(d.state.live_networks.begin(), d.state.live_networks.end(), network) != d.state.live_networks.end())
          continue;
        d.state.live_networks.push_back(network);
      }
      ++new_live;
      discovery_trace("gateway of " + cidr_text(network) + " answered at " + format_duration(Clock::now() - pass_start));
      if (swept < kGatewaySweepsPerPass) {
        ++swept;
        sweep_it = true;
      }
      if (!sweep_it) continue;
      auto hosts = enumerate_hosts(network);
      auto result = co_await host_sweep(env, std::move(hosts), kSweepConcurrency);
      discovery_trace("swept " + cidr_text(network) + ": " + std::to_string(result.drones.size()) + " drones at " +
                      format_duration(Clock::now() - pass_start));
      registry_merge(d, result, Clock::now());
    }
    discovery_trace("pass " + pass_text(pass) + ": " + std::to_string(probes.size()) + " probes, " +
                    std::to_string(new_live) + " live networks, " + format_duration(Clock::now() - scan_start));
  }
}

}  // namespace vuzi::discovery
