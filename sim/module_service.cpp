// Module service of `corvel` (port 8080): telemetry, management password, public address.
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>
#include <cmath>

#include "drone_state.hpp"

namespace vuzi::sim {

namespace json = boost::json;

namespace {

using Awaitable = boost::asio::awaitable<httpd::Response>;

bool telemetry_mode(Drone& d, const char* mode) {
  auto* v = d.config.extra.if_contains("telemetry");
  return v && v->is_string() && v->get_string() == mode;
}

// Telemetry that moves: the drone circles its start point, turns, climbs and sinks, and
// its battery drains over a few minutes.
std::string telemetry(Drone& d) {
  DroneState& s = state_of(d);
  if (telemetry_mode(d, "empty")) return "{}";
  const double t = std::chrono::duration<double>(Clock::now() - d.started).count();
  json::object o;
  o["cpu_temp"] = 48.0 + 4.0 * std::sin(t / 20.0);
  o["cpu_usage"] = 20.0 + 10.0 * std::sin(t / 7.0);
  o["fc_temperature"] = 39.5;
  o["free_space_gb"] = 21.4;
  o["free_memory_mb"] = 812;
  const double pct = std::max(5.0, 96.0 - t / 6.0);
  o["battery_voltage"] = 14.2 + 2.6 * pct / 100.0;
  o["battery_percent"] = std::round(pct);
  o["battery_current"] = 8.0 + 2.0 * std::sin(t / 5.0);
  const double a = t / 30.0;
  const bool gps = !telemetry_mode(d, "vision");
  o["gps_present"] = gps;
  o["gps_lat"] = 47.3769 + 0.001 * std::cos(a);
  o["gps_lon"] = 8.5417 + 0.0015 * std::sin(a);
  o["gps_alt"] = 460.0;
  o["vis_lat"] = 47.3769 + 0.001 * std::cos(a) + 0.00001;
  o["vis_lon"] = 8.5417 + 0.0015 * std::sin(a);
  o["baro_height"] = 40.0 + 5.0 * std::sin(t / 10.0);
  o["lidar_height"] = nullptr;
  o["lidar_active"] = false;
  o["climb_rate"] = 0.5 * std::cos(t / 10.0);
  o["roll"] = 3.0 * std::sin(t / 4.0);
  o["pitch"] = -2.0 * std::cos(t / 4.0);
  o["yaw"] = std::fmod(t * 12.0, 360.0);
  o["flight_mode"] = "LOITER";
  o["mavlink_live"] = true;
  o["compass"] = true;
  {
    std::lock_guard l(d.mu);
    o["locked"] = s.sd_locked;
    o["camera_id"] = s.camera;
  }
  o["camera_valid"] = true;
  o["camera_fov"] = 84.0;
  o["camera_fps"] = 30.0;
  o["camera_width"] = 1280;
  o["camera_height"] = 720;
  json::array warnings;
  if (pct < 30) warnings.emplace_back("battery low");
  o["errors"] = json::array();
  o["warnings"] = std::move(warnings);
  o["notes"] = json::array({"sim"});
  auto* build = d.config.extra.if_contains("build");
  o["build"] = build && build->is_string() ? build->get_string() : json::string("Sep 15 2025 12:34:56 [sim-7]");
  return json::serialize(o);
}

// Runs `answer` only for a client the management password lets in.
template <class F>
RouteHandler gated(F answer) {
  return [answer](Drone& d, const httpd::Request& req) -> Awaitable {
    if (locked_for(d, req)) co_return web_page();
    co_return answer(d, req);
  };
}

// Last path segment after `prefix`.
std::string tail_of(const httpd::Request& req, std::string_view prefix) { return req.path.substr(prefix.size()); }

}  // namespace

void register_module_service(Routes& routes) {
  routes.add(8080, "/cpujson", gated([](Drone& d, const httpd::Request&) {
               return httpd::json_response(200, telemetry(d));
             }));
  routes.add(8080, "/localrev", gated([](Drone& d, const httpd::Request&) {
               DroneState& s = state_of(d);
               std::lock_guard l(d.mu);
               json::object manage;
               manage["hash"] = s.password_digest.value_or("");
               manage["rev"] = "4.2.1";
               json::object o;
               o["manage"] = std::move(manage);
               return httpd::json_response(200, json::serialize(o));
             }));
  // Unlocking: the right digest lets this client in; a wrong one changes nothing.
  routes.add(8080, "/pass/", [](Drone& d, const httpd::Request& req) -> Awaitable {
    DroneState& s = state_of(d);
    const std::string digest = tail_of(req, "/pass/");
    std::lock_guard l(d.mu);
    if (s.password_digest && *s.password_digest == digest) s.unlocked_clients.insert(req.remote_address);
    co_return httpd::text_response(200, "ok\n");
  });
  routes.add(8080, "/setpass/", gated([](Drone& d, const httpd::Request& req) {
               DroneState& s = state_of(d);
               const std::string digest = tail_of(req, "/setpass/");
               if (digest.size() != 32) return httpd::text_response(400, "bad digest\n");
               std::lock_guard l(d.mu);
               s.password_digest = digest;
               s.unlocked_clients.clear();  // a new password locks everyone out
               return httpd::text_response(200, "ok\n");
             }));
  routes.add(8080, "/removepass", gated([](Drone& d, const httpd::Request&) {
               DroneState& s = state_of(d);
               std::lock_guard l(d.mu);
               s.password_digest.reset();
               s.unlocked_clients.clear();
               return httpd::text_response(200, "ok\n");
             }));
  routes.add(8080, "/pubaddr/start", gated([](Drone& d, const httpd::Request& req) {
               DroneState& s = state_of(d);
               const std::string ttl = req.query_param("ttl");
               std::lock_guard l(d.mu);
               s.pub_active = true;
               s.pub_expires.reset();
               if (!ttl.empty()) {
                 try {
                   s.pub_expires = Clock::now() + std::chrono::seconds(std::stoll(ttl));
                 } catch (...) {
                   return httpd::text_response(400, "bad ttl\n");
                 }
               }
               return httpd::text_response(200, "ok\n");
             }));
  routes.add(8080, "/pubaddr/stop", gated([](Drone& d, const httpd::Request&) {
               DroneState& s = state_of(d);
               std::lock_guard l(d.mu);
               s.pub_active = false;
               s.pub_expires.reset();
               return httpd::text_response(200, "ok\n");
             }));
  routes.add(8080, "/pubaddr/status", gated([](Drone& d, const httpd::Request&) {
               DroneState& s = state_of(d);
               std::lock_guard l(d.mu);
               const auto now = Clock::now();
               if (s.pub_active && s.pub_expires && now >= *s.pub_expires) s.pub_active = false;
               json::object o;
               o["state"] = s.pub_active ? "active" : "closed";
               o["host"] = s.pub_active ? json::value(json::string(s.pub_host)) : json::value(nullptr);
               if (s.pub_active && s.pub_expires)
                 o["expires_in"] = std::chrono::duration_cast<std::chrono::seconds>(*s.pub_expires - now).count();
               else
                 o["expires_in"] = nullptr;
               o["ssh_port"] = s.pub_active ? json::value(2222) : json::value(nullptr);
               return httpd::json_response(200, json::serialize(o));
             }));
}

void register_nav_service(Routes& routes) {
  routes.add(8000, "/api/state", [](Drone& d, const httpd::Request&) -> Awaitable {
    const double t = std::chrono::duration<double>(Clock::now() - d.started).count();
    json::object o;
    o["status"] = "tracking";
    o["features"] = int(120 + 20 * std::sin(t));
    co_return httpd::json_response(200, json::serialize(o));
  });
}

}  // namespace vuzi::sim
