#pragma once
// Sweeps: probing hosts for a drone's core service, and turning what answered into drone
// summaries labelled from each drone's interface listing.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "device/client.hpp"
#include "discovery/registry.hpp"

namespace vuzi {
class TaskGroup;
}

namespace vuzi::discovery {

inline constexpr device::Millis kConnectLimit{2500};
inline constexpr device::Millis kSweepRequestLimit{10000};
inline constexpr device::Millis kListingLimit{3000};
inline constexpr std::size_t kSweepConcurrency = 256;
inline constexpr std::size_t kFollowupConcurrency = 64;

// What discovery needs from the outside world; tests put fakes behind it.
struct ProbeEnv {
  std::function<boost::asio::awaitable<device::ConnectResult>(std::string, std::uint16_t, device::Millis)> connect;
  std::function<boost::asio::awaitable<bool>(Ipv4)> echo;
  std::function<std::shared_ptr<device::DeviceClient>()> sweep_client;
  std::function<SystemTables()> tables;
  boost::asio::any_io_executor executor;  // where background tasks run
  // When set, background tasks and every probe of a sweep run in this group: each on a
  // strand of its own, all cancelled at shutdown. Without it they run on the caller's
  // executor.
  TaskGroup* tasks = nullptr;
};

// The real thing: TCP connects, ICMP sockets, rtnetlink readers; background work in `tasks`.
ProbeEnv system_probe_env(boost::asio::any_io_executor executor, TaskGroup& tasks);


using HostFound = std::pair<std::string, Route>;  // (hardware key, route)

// Route for a probed IPv4 address before its interface listing labels it.
Route probe_route(Ipv4 address, std::uint64_t latency_ms);

// What a sweep does with hosts whose identity is still on its way when the sweep stops
// waiting: `wait` after the start it answers with what it has, and each host that later
// proves a drone reaches `late` as a sweep result of its own (labelled from its listing).
struct LateIdentities {
  std::chrono::steady_clock::duration wait;
  std::function<void(SweepResult)> late;
};

// How long a sweep of `hosts` waits for identities: the connect limit once per round of
// `limit` probes, and a short grace for the answers of the last round.
std::chrono::steady_clock::duration identity_wait(std::size_t hosts, std::size_t limit);
inline constexpr device::Millis kIdentityGrace{300};

// Probes every host at most `limit` at a time; answers sorted by hardware key, routes by
// latency, labelled from each drone's listing (fetched from its fastest route). Without
// `late` it waits for every probe to end.
boost::asio::awaitable<SweepResult> host_sweep(const ProbeEnv& env, std::vector<Ipv4> hosts, std::size_t limit,
                                               std::optional<LateIdentities> late = std::nullopt);

// Groups probe answers (in probe order) into drones and labels them; `listing` fetches a
// drone's interface listing body from an address (nothing on failure).
boost::asio::awaitable<SweepResult> assemble_sweep(
    std::vector<HostFound> found,
    std::function<boost::asio::awaitable<std::optional<std::string>>(std::string)> listing);

}  // namespace vuzi::discovery
