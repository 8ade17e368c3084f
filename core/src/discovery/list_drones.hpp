#pragma once
// list_drones and the two background tasks it may start: the follow-up probe (remembered
// and routed addresses outside the local networks) and the gateway scan (live private
// /24 networks found by their likely gateways).
#include <boost/asio/awaitable.hpp>
#include <boost/json/fwd.hpp>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "discovery/registry.hpp"
#include "discovery/sweep.hpp"

namespace vuzi::discovery {

inline constexpr std::size_t kFollowupMax = 128;
inline constexpr std::size_t kRoutedTargetsMax = 8192;
inline constexpr std::chrono::seconds kGatewayRescan{60};
inline constexpr std::size_t kGatewaySweepsPerPass = 8;

// The whole command: sweep, remember, merge, maybe start background work, answer.
boost::asio::awaitable<boost::json::value> list_drones(Discovery& d, const ProbeEnv& env,
                                                       std::vector<std::string> extra_ranges);

// --- steps, pure over their inputs (tested without a network) ---

// Hosts of the kept candidate networks, interleaved (first host of each, then second...).
std::vector<Ipv4> routed_host_targets(const std::vector<Cidr>& candidates, const std::vector<Cidr>& sweep_networks);

// Under the registry lock: decides whether the follow-up probe starts and with which
// addresses; marks it running when it does. Moves the rotating cursor.
std::optional<std::vector<Ipv4>> plan_followup(RegistryState& s, std::vector<Ipv4> targets,
                                               const std::vector<Cidr>& sweep_networks);

// Under the registry lock: stores the fingerprint (emptying live networks when it changed)
// and decides whether a gateway scan starts now; marks it running when it does.
bool plan_gateway_scan(RegistryState& s, std::vector<std::string> fingerprint, SteadyTime now);

enum class ProbeKind { Echo, Tcp };
struct GatewayPass {
  unsigned host_octet;
  ProbeKind kind;
  std::uint16_t port;  // for Tcp
};
extern const GatewayPass kGatewayPasses[5];
std::string pass_text(const GatewayPass& p);  // "(1, Echo)", "(254, Tcp(80))"

struct GatewayTarget {
  Cidr network;  // the candidate /24
  Ipv4 target;
};
// The 528 candidates minus the excluded ones, with this pass's target address.
std::vector<GatewayTarget> gateway_probe_list(const GatewayPass& pass, const std::vector<Cidr>& exclusion);

// The background tasks (normally started by list_drones).
boost::asio::awaitable<void> followup_probe(Discovery& d, const ProbeEnv& env, std::vector<Ipv4> addresses);
boost::asio::awaitable<void> gateway_scan(Discovery& d, const ProbeEnv& env, std::vector<Cidr> base_networks);

// Trace lines under NORVALE_LINK_TRACE, and the duration form they use ("1.5s", "812.3ms").
void discovery_trace(const std::string& text);
std::string format_duration(std::chrono::nanoseconds d);

}  // namespace vuzi::discovery
