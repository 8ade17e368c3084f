#pragma once
// The simulated drone: real drone services on real sockets, with state that behaves like
// the on-board computer, and fault modes per endpoint for testing the unhappy paths.
#include <boost/json/value.hpp>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "httpd.hpp"

namespace vuzi::sim {

using Clock = std::chrono::steady_clock;

struct DroneConfig {
  std::string name;
  std::string hkey;                    // as served by /hkey (case kept)
  std::vector<std::string> addresses;  // addresses the drone listens on
  std::vector<unsigned short> ports;   // services it runs; 5050 always
  // Fault per endpoint path ("/hkey"), per port (":8080") or for all ("*"):
  // "silent", "slow:MS", "webpage", "malformed", "reset", "oversized", "wrong_key",
  // "fail_first", "status:CODE", "body:TEXT" (answers TEXT), "members:N" (one object of N
  // distinct member names), "chunked:N" (a 6 MiB answer in chunks of N bytes), "endless" (an
  // answer that goes on until the client hangs up),
  // "periodic:UP_S:DOWN_S[:reset]". Read and changed under Drone::mu (the lab's control
  // changes them at run time).
  std::map<std::string, std::string> faults;
  boost::json::object extra;  // service-specific settings from the fleet file
};

// One drone's live state. Services lock `mu` for short steps only.
struct Drone {
  explicit Drone(DroneConfig c) : config(std::move(c)) {}
  DroneConfig config;
  std::mutex mu;
  Clock::time_point started = Clock::now();
  Clock::time_point down_until{};       // restarting: no service answers before this
  bool powered_off = false;             // shut down: stays down until the lab powers it on
  std::map<std::string, int> hits;      // requests seen per endpoint path
  std::map<std::string, std::shared_ptr<void>> parts;  // state owned by individual services

  bool is_down() {
    std::lock_guard l(mu);
    return Clock::now() < down_until;
  }
  // State of one service, created on first use.
  template <class T>
  T& part(const std::string& key) {
    std::lock_guard l(mu);
    auto& p = parts[key];
    if (!p) p = std::make_shared<T>();
    return *static_cast<T*>(p.get());
  }
};

using RouteHandler = std::function<boost::asio::awaitable<httpd::Response>(Drone&, const httpd::Request&)>;

// Routes of every service, by port then path. A path ending in "/" also matches longer paths.
class Routes {
 public:
  void add(unsigned short port, std::string path, RouteHandler h);
  const RouteHandler* find(unsigned short port, const std::string& path) const;

 private:
  std::map<unsigned short, std::map<std::string, RouteHandler>> routes_;
};

// Services add their routes here (one function per service file).
void register_core_service(Routes& routes);
void register_ifconfig_service(Routes& routes);

// Fleet file: {"drones": [{"name", "hkey", "addresses": [...], "ports": [...], "faults": {...}, ...}],
//              "swarm": {"count": N, "network": "10.80.0.0/21", ...}}
std::vector<DroneConfig> load_fleet(const std::string& path);
// The fleet file's text read into drone configurations (throws on a malformed fleet).
std::vector<DroneConfig> parse_fleet(std::string_view text);

// Applies the fault configured for this request, if any; nothing when the request proceeds.
std::optional<httpd::Response> apply_fault(Drone& drone, const httpd::Request& req);

// The request handler of one drone on one port.
httpd::Handler make_drone_handler(std::shared_ptr<Drone> drone, const Routes& routes);

httpd::Response web_page(unsigned status = 200);

// Whether the fault mode `periodic:UP_S:DOWN_S` is in its quiet part `elapsed` after boot.
bool periodic_quiet(const std::string& mode, std::chrono::milliseconds elapsed);

}  // namespace vuzi::sim
