// Sweep benchmark, run inside the discovery lab only (bench/sweep.sh):
// the sweep of one /24 against its physical limit (one connect time limit per 256 hosts)
// and against nmap's TCP connect scan of port 5050 over the same addresses, same run. Then
// the same /24 with one drone that accepts and never answers its identity request: the
// sweep as list_drones runs it (a late identity finishes in the background) against the
// limit, and against a sweep that waits for every identity, measured in the same run.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "common/runtime.hpp"
#include "common/task_group.hpp"
#include "discovery/sweep.hpp"
#include "discovery/system_tables.hpp"

using namespace vuzi;
using namespace vuzi::discovery;
using Clock = std::chrono::steady_clock;

static double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

int main(int argc, char** argv) {
  const std::string net_text = argc > 1 ? argv[1] : "10.77.1.0/24";
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  auto net = parse_extra_range(net_text);
  // Never sweep anything but a lab network: the range must be one of this namespace's own
  // adapter networks, and the lab must have said where we are.
  auto adapters = adapter_networks(read_ipv4_addresses());
  if (!std::getenv("LAB_NAME") || !net || std::find(adapters.begin(), adapters.end(), *net) == adapters.end()) {
    std::cerr << "sweep-bench: run through bench/sweep.sh (inside the lab), with an adapter network of the lab\n";
    return 2;
  }
  const auto hosts = enumerate_hosts(*net);
  const double limit_s = std::ceil(double(hosts.size()) / double(kSweepConcurrency)) * 2.5;

  TaskGroup tasks;  // outlives the runtime's threads
  Runtime runtime;
  ProbeEnv env = system_probe_env(runtime.executor(), tasks);
  const std::string first = format_ipv4(hosts.front()), last = format_ipv4(hosts.back());
  const std::string range = first + "-" + last.substr(last.rfind('.') + 1);

  std::vector<double> ours, theirs;
  std::size_t our_found = 0, their_found = 0;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = Clock::now();
    auto fut = boost::asio::co_spawn(runtime.executor(), host_sweep(env, hosts, kSweepConcurrency), boost::asio::use_future);
    auto result = fut.get();
    ours.push_back(seconds_since(t0));
    our_found = 0;
    for (const auto& d : result.drones) our_found += d.routes.size();

    const std::string cmd = "nmap -sT -Pn -n -p 5050 --open -oG - " + range + " 2>/dev/null";
    t0 = Clock::now();
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
      std::cerr << "sweep-bench: cannot run nmap\n";
      return 1;
    }
    char line[4096];
    their_found = 0;
    while (fgets(line, sizeof line, p))
      if (std::string(line).find("5050/open") != std::string::npos) ++their_found;
    const int rc = pclose(p);
    theirs.push_back(seconds_since(t0));
    if (rc != 0) {
      std::cerr << "sweep-bench: nmap failed\n";
      return 1;
    }
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double sweep_s = median(ours), nmap_s = median(theirs);
  std::printf("sweep of %s: %zu hosts, %d rounds (medians)\n", net_text.c_str(), hosts.size(), rounds);
  std::printf("  sweep            %.3f s, %zu drone addresses found\n", sweep_s, our_found);
  std::printf("  physical limit   %.3f s  (ceil(hosts/256) x 2.5 s)\n", limit_s);
  std::printf("  nmap -sT -Pn     %.3f s, %zu open 5050 ports found\n", nmap_s, their_found);
  std::printf("  ratio sweep/limit %.3f (goal <= 1.10)\n", sweep_s / limit_s);
  std::printf("  ratio sweep/nmap  %.3f (goal <= 1.00 at the same findings: %s)\n", sweep_s / nmap_s,
              our_found == their_found ? "same" : "DIFFERENT");

  // One hung host: the lab's drone bravo accepts its identity request and never answers.
  const char* lab_script = argc > 3 ? argv[3] : nullptr;
  if (!lab_script) return 0;
  const std::string lab = std::string("bash '") + lab_script + "' fault \"$LAB_NAME\" bravo /hkey ";
  if (std::system((lab + "silent >/dev/null").c_str()) != 0) {
    std::cerr << "sweep-bench: cannot hang the lab's drone\n";
    return 1;
  }
  std::vector<double> hung;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = Clock::now();
    LateIdentities late{identity_wait(hosts.size(), kSweepConcurrency), [](SweepResult) {}};
    auto fut = boost::asio::co_spawn(runtime.executor(), host_sweep(env, hosts, kSweepConcurrency, std::move(late)),
                                     boost::asio::use_future);
    fut.get();
    hung.push_back(seconds_since(t0));
  }
  // Once: waiting for every identity is what the hung host cost before.
  auto t0 = Clock::now();
  boost::asio::co_spawn(runtime.executor(), host_sweep(env, hosts, kSweepConcurrency), boost::asio::use_future).get();
  const double waiting_s = seconds_since(t0);
  std::system((lab + "clear >/dev/null").c_str());
  const double hung_s = median(hung);
  std::printf("with one hung host (%d rounds, median)\n", rounds);
  std::printf("  sweep            %.3f s\n", hung_s);
  std::printf("  waiting for every identity %.3f s (once)\n", waiting_s);
  std::printf("  ratio sweep/limit %.3f (goal <= 1.20); waiting/limit %.3f\n", hung_s / limit_s, waiting_s / limit_s);
  return 0;
}
