// Core service (port 5050) beyond identity: SD lock and power, presence, install targets.
#include <boost/json/array.hpp>
#include <boost/json/serialize.hpp>

#include "drone_state.hpp"

namespace vuzi::sim {

namespace {

using Awaitable = boost::asio::awaitable<httpd::Response>;
using std::chrono::milliseconds;

// The drone answers, then reboots a moment later (the connection is done by then).
constexpr milliseconds kBeforeRestart{300};

}  // namespace

void register_core_ops(Routes& routes) {
  auto lock_route = [](bool lock) {
    return [lock](Drone& d, const httpd::Request&) -> Awaitable {
      const auto down = state_of(d).reboot_time;
      schedule_restart(d, kBeforeRestart, down, [lock](DroneState& s) { s.sd_locked = lock; });
      co_return httpd::text_response(200, lock ? "locking, rebooting\n" : "unlocking, rebooting\n");
    };
  };
  routes.add(5050, "/lock", lock_route(true));
  routes.add(5050, "/unlock", lock_route(false));
  routes.add(5050, "/reboot", [](Drone& d, const httpd::Request&) -> Awaitable {
    schedule_restart(d, kBeforeRestart, state_of(d).reboot_time, nullptr);
    co_return httpd::text_response(200, "rebooting\n");
  });
  // Down for good: nothing answers until the lab powers the drone on again.
  routes.add(5050, "/shutdown", [](Drone& d, const httpd::Request&) -> Awaitable {
    schedule_restart(d, kBeforeRestart, std::chrono::hours(24 * 365), [&d](DroneState&) { d.powered_off = true; });
    co_return httpd::text_response(200, "powering off\n");
  });
  routes.add(5050, "/getlock", [](Drone& d, const httpd::Request&) -> Awaitable {
    DroneState& s = state_of(d);
    std::lock_guard l(d.mu);
    co_return httpd::text_response(200, s.sd_locked ? "1\n" : "0\n");
  });
  routes.add(5050, "/ping", [](Drone&, const httpd::Request&) -> Awaitable {
    co_return httpd::text_response(200, "pong\n");
  });
  routes.add(5050, "/devices", [](Drone& d, const httpd::Request&) -> Awaitable {
    DroneState& s = state_of(d);
    boost::json::array a;
    {
      std::lock_guard l(d.mu);
      for (const auto& dev : s.devices) a.emplace_back(boost::json::string(dev));
    }
    co_return httpd::json_response(200, boost::json::serialize(a));
  });
}

}  // namespace vuzi::sim
