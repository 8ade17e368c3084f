/*
 * Probes a list of IPv4 hosts for a drone's core service and turns the ones that answer with a
 * hardware key into a sweep result. host_sweep spawns one host_probe per address, all drawing on
 * one shared permit pool, and each probe writes its answer into a slot indexed by the host's
 * position. When every probe has ended, or the late-identity wait runs out, the collected answers
 * go to assemble_sweep. assemble_sweep groups them by key, sorts each drone's routes by latency
 * and labels them from a single interface listing fetched through listing_through. Answers that
 * arrive after the sweep stopped waiting are labelled on their own by assemble_late and handed to
 * the caller's late callback.
 */
#include "discovery/sweep.hpp"

#include <algorithm>
#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <map>
#include <mutex>

#include "device/address.hpp"
#include "device/identity.hpp"
#include "discovery/ifconfig.hpp"
#include "discovery/permits.hpp"
#include "discovery/system_tables.hpp"
#include "discovery/task_spawn.hpp"

namespace vuzi::discovery {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

// Every hook forwards to the real device or system function. `tasks` is stored by address, so the
// group must outlive every use of the returned env.
ProbeEnv system_probe_env(asio::any_io_executor executor, TaskGroup& tasks) {
  ProbeEnv env;
  env.connect = [](std::string ip, std::uint16_t port, device::Millis limit) {
    return device::tcp_connect(std::move(ip), port, limit);
  };
  env.echo = [](Ipv4 target) { return icmp_echo(target); };
  env.sweep_client = []() -> std::shared_ptr<device::DeviceClient> {
    return device::make_http_client(kSweepRequestLimit);
  };
  env.tables = [] { return read_system_tables(); };
  env.executor = std::move(executor);
  env.tasks = &tasks;
  return env;
}

Route probe_route(Ipv4 address, std::uint64_t latency_ms) {
  // A shared-space address is not private: it is reported as public like any other.
  return Route{format_ipv4(address), latency_ms, true, "", is_private_or_link_local(address) ? "unknown" : "public"};
}

namespace {

// Waits for a permit before connecting, so at most the pool's size of probes connect or identify
// at once. The Release guard returns the permit on every exit, including early co_returns and
// exceptions. The result is nullopt when the connect fails, the URL cannot be built or identify
// yields no key.
asio::awaitable<std::optional<HostFound>> host_probe(const ProbeEnv& env, Ipv4 address, device::DeviceClient& client,
                                                     PermitPool& permits) {
  co_await permits.acquire();
  struct Release {
    PermitPool& p;
    ~Release() { p.release(); }
  } release{permits};
  if (env.tasks && env.tasks->stopping()) co_return std::nullopt;  // shutting down

  std::string text = format_ipv4(address);
  std::string connect_to = text;
  // A separate copy is moved into connect because `text` is still needed for the URL. The latency
  // reported later is this connect time, not the time identify takes.
  auto connected = co_await env.connect(std::move(connect_to), device::kCorePort, kConnectLimit);
  if (connected.outcome != device::ConnectOutcome::Connected) co_return std::nullopt;

  auto url = device::device_url(text, device::kCorePort, "/hkey");
  if (!url) co_return std::nullopt;
  // With no limit of its own, only the limit built into `client` applies; the default client gets
  // kSweepRequestLimit.
  const std::optional<device::Millis> no_own_limit;
  auto key = co_await device::identify(client, std::move(*url), no_own_limit);
  if (!key) co_return std::nullopt;
  co_return HostFound{*key, probe_route(address, std::uint64_t(connected.elapsed.count()))};
}

}  // namespace

asio::awaitable<SweepResult> assemble_sweep(
    std::vector<HostFound> found,
    std::function<asio::awaitable<std::optional<std::string>>(std::string)> listing) {
  // Each key has at least one route, so routes.front() below always exists.
  std::map<std::string, std::vector<Route>> by_key;  // ordered by key: the answer's order
  for (auto& [key, route] : found) by_key[key].push_back(std::move(route));

  SweepResult out;
  CidrIndex networks;
  for (auto& [key, routes] : by_key) {
    // The sort is stable, so routes with equal latency keep probe order.
    std::stable_sort(routes.begin(), routes.end(),
                     [](const Route& a, const Route& b) { return a.latency_ms < b.latency_ms; });
    std::string fastest = routes.front().address;
    // One listing per drone, always asked of its lowest-latency address. On failure the routes
    // keep an empty iface and the medium probe_route gave them.
    auto body = co_await listing(std::move(fastest));
    if (body) {
      auto parsed = parse_interface_listing(*body);
      for (auto& r : routes) {
        auto it = parsed.iface_of.find(r.address);
        if (it == parsed.iface_of.end()) continue;
        r.iface = it->second;
        // A route already judged public keeps that medium; only the others take their medium from
        // the interface.
        if (r.medium != "public") r.medium = medium_of_interface(it->second);
      }
      // A network is appended only when the index's insert accepts it, so out.networks keeps
      // first-accepted order across drones.
      for (const auto& n : parsed.networks)
        if (networks.insert(n)) out.networks.push_back(n);
    }
    out.drones.push_back(DroneSummary{key, std::move(routes), true, 0});
  }
  co_return out;
}

std::chrono::steady_clock::duration identity_wait(std::size_t hosts, std::size_t limit) {
  // Ceiling division of hosts by limit, with a limit of 0 treated as 1 and never fewer than one
  // round. For example, 300 hosts at limit 256 give 2 rounds, 2×2500+300 = 5300 ms; 0 hosts still
  // give 2800 ms.
  const std::size_t rounds = std::max<std::size_t>(1, (hosts + std::max<std::size_t>(limit, 1) - 1) / std::max<std::size_t>(limit, 1));
  return kConnectLimit * rounds + kIdentityGrace;
}

namespace {

using Listing = std::function<asio::awaitable<std::optional<std::string>>(std::string)>;

Listing listing_through(std::shared_ptr<device::DeviceClient> client) {
  // The closure holds a copy of the shared_ptr, so the client lives as long as the listing
  // function does. The request goes to /ifconfig on the core port with kListingLimit, and the body
  // passes through lossy_utf8.
  return [client](std::string address) -> asio::awaitable<std::optional<std::string>> {
    auto url = device::device_url(address, device::kCorePort, "/ifconfig");
    if (!url) co_return std::nullopt;
    const std::optional<device::Millis> limit = kListingLimit;
    auto answer = co_await client->get(std::move(*url), limit);
    if (!answer) co_return std::nullopt;
    co_return device::lossy_utf8(answer->body);
  };
}

// A drone whose identity came after its sweep had answered: labelled on its own.
asio::awaitable<SweepResult> assemble_late(HostFound found, std::shared_ptr<device::DeviceClient> client) {
  // Runs the normal assembly on a single host, so a late drone gets its own listing fetch and its
  // own networks.
  std::vector<HostFound> one;
  one.push_back(std::move(found));
  co_return co_await assemble_sweep(std::move(one), listing_through(std::move(client)));
}

}  // namespace

asio::awaitable<SweepResult> host_sweep(const ProbeEnv& env, std::vector<Ipv4> hosts, std::size_t limit,
                                        std::optional<LateIdentities> late) {
  auto ex = co_await asio::this_coro::executor;
  // Falls back to a default HTTP client when the env provides no sweep_client.
  std::shared_ptr<device::DeviceClient> client =
      env.sweep_client ? env.sweep_client() : std::shared_ptr<device::DeviceClient>(device::make_http_client(kSweepRequestLimit));

  // Shared with the probe tasks, which may end after this frame would otherwise be gone.
  struct Shared {
    Shared(asio::any_io_executor ex, std::size_t limit, std::size_t n)
        : permits(ex, std::max<std::size_t>(limit, 1)), results(n), left(n), done(ex, 1) {}
    PermitPool permits;
    std::vector<std::optional<HostFound>> results;  // guarded by mu until the sweep stops waiting
    // Counts probes not yet finished. It is decremented under mu at the end of each completion.
    std::atomic<std::size_t> left;
    asio::experimental::concurrent_channel<void(boost::system::error_code)> done;
    // Kept here because the probes hold a reference to *client, and they may outlive this frame.
    std::shared_ptr<device::DeviceClient> client;
    std::mutex mu;
    std::exception_ptr ours;  // the first probe that found this computer out of resources
    bool stopped_waiting = false;                 // guarded by mu
    std::function<void(HostFound)> late;          // set when late identities are wanted
  };
  // Shared ownership lets each completion callback keep the state alive through its own copy.
  auto shared = std::make_shared<Shared>(ex, limit, hosts.size());
  shared->client = client;
  if (late) {
    // A drone found after the sweep answered is labelled and handed on beside everything
    // else, never on the probe's own completion.
    shared->late = [&env, ex, client, report = late->late](HostFound found) {
      // Each late host runs its own assemble_late task. A failed assembly is dropped, so only
      // successful results reach report.
      spawn_probe_task(env, ex, assemble_late(std::move(found), client), [report](std::exception_ptr e, SweepResult r) {
        if (!e) report(std::move(r));
      });
    };
  }

  // `i` ties each answer to its host's slot, so results keep probe order whatever order the probes
  // finish in.
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    spawn_probe_task(env, ex, host_probe(env, hosts[i], *shared->client, shared->permits),
                   [shared, i](std::exception_ptr e, std::optional<HostFound> r) {
                     // One lock covers both the stopped_waiting check and the slot write, so no
                     // probe writes into results after the sweep has copied them out.
                     std::unique_lock lock(shared->mu);
                     if (!e) {
                       if (!shared->stopped_waiting) {
                         shared->results[i] = std::move(r);
                       } else if (r) {
                         auto late = shared->late;
                         // The lock is released around the call because `late` spawns a task.
                         lock.unlock();
                         late(std::move(*r));
                         lock.lock();
                       }
                     } else {
                       // A probe that threw found nothing, unless this computer is out of
                       // resources: then the sweep as a whole has failed.
                       try {
                         std::rethrow_exception(e);
                       } catch (const device::LocalExhaustion& ours) {
                         if (shared->stopped_waiting) device::log_once(ours);  // nobody waits for it now
                         else if (!shared->ours) shared->ours = e;
                       } catch (...) {
                       }
                     }
                     // The probe that brings the count to zero sends the single done signal.
                     if (--shared->left == 0) shared->done.try_send(boost::system::error_code{});
                   });
  }
  // An empty host list skips the wait, since no probe would ever signal.
  if (!hosts.empty()) {
    if (late) {
      asio::steady_timer timer(ex, late->wait);
      // Resumes on whichever comes first, all probes done or late->wait elapsed; the operator
      // cancels the other wait.
      auto either = shared->done.async_receive(asio::use_awaitable) || timer.async_wait(asio::use_awaitable);
      co_await std::move(either);
    } else {
      co_await shared->done.async_receive(asio::use_awaitable);
    }
  }

  std::vector<HostFound> found;
  {
    std::lock_guard lock(shared->mu);
    // From here on, finishing probes go to `late` instead of results.
    shared->stopped_waiting = true;
    // A local exhaustion recorded by any probe fails the whole sweep, even when other probes found
    // drones.
    if (shared->ours) std::rethrow_exception(shared->ours);
    for (auto& r : shared->results)
      if (r) found.push_back(std::move(*r));
  }
  // The listings use the same client that identified the hosts.
  co_return co_await assemble_sweep(std::move(found), listing_through(client));
}

}  // namespace vuzi::discovery
