// Core service (port 5050) beyond identity: SD lock and power, presence, installation.
#include <boost/json/array.hpp>
#include <boost/json/serialize.hpp>

#include "drone_state.hpp"

namespace vuzi::sim {

namespace {

using Awaitable = boost::asio::awaitable<httpd::Response>;
using std::chrono::milliseconds;

// The drone answers, then reboots a moment later (the connection is done by then).
constexpr milliseconds kBeforeRestart{300};

// Progress text of an install `elapsed` after it started, one stage per step:
// five download steps, unpacking, installing, restarting, then success.
std::string progress_text(DroneState& s, Drone& d, Clock::time_point now) {
  if (!s.install_started) return "";
  const auto step = s.install_step.count() > 0 ? s.install_step : milliseconds(1);
  const long n = long(std::chrono::duration_cast<milliseconds>(now - *s.install_started) / step);
  if (n < 5) return "Downloading pack " + std::to_string(n * 25) + "%";
  if (n == 5) return "Unzip pack";
  if (n == 6) return "Installing pack";
  if (!s.install_rebooted) {
    // The restart takes the core service away for one step.
    s.install_rebooted = true;
    d.down_until = now + kBeforeRestart + step;
    return "Restarting to finish install";
  }
  return "Install success";
}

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
  routes.add(5050, "/shutdown", [](Drone& d, const httpd::Request&) -> Awaitable {
    schedule_restart(d, kBeforeRestart, std::chrono::hours(24 * 365), nullptr);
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
  routes.add(5050, "/download/", [](Drone& d, const httpd::Request& req) -> Awaitable {
    DroneState& s = state_of(d);
    const std::string device = req.query_param("device");
    std::lock_guard l(d.mu);
    bool known = false;
    for (const auto& dev : s.devices) known = known || dev == device;
    if (!known) co_return httpd::text_response(400, "unknown device\n");
    s.install_started = Clock::now();
    s.install_rebooted = false;
    co_return httpd::text_response(200, "install started\n");
  });
  routes.add(5050, "/progress", [](Drone& d, const httpd::Request&) -> Awaitable {
    DroneState& s = state_of(d);
    std::lock_guard l(d.mu);
    co_return httpd::text_response(200, progress_text(s, d, Clock::now()) + "\n");
  });
}

}  // namespace vuzi::sim
