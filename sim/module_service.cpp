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

// True only when the fleet file's "telemetry" extra is a string equal to `mode`. A missing or
// non-string value matches no mode, so the normal moving telemetry is served.
bool telemetry_mode(Drone& d, const char* mode) {
  auto* v = d.config.extra.if_contains("telemetry");
  return v && v->is_string() && v->get_string() == mode;
}

// Telemetry that moves: the drone flies its circle (Flight), and its battery drains.
std::string telemetry(Drone& d) {
  DroneState& s = state_of(d);
  // The "empty" mode answers "{}" without reading the flight, the clock or the lock.
  if (telemetry_mode(d, "empty")) return "{}";
  std::lock_guard l(d.mu);
  const Flight& f = s.flight;
  // Seconds since the drone started drive every oscillating value, so two reads a few seconds
  // apart differ. For example, cpu_usage is 20.0 at t=0 and peaks at 30.0 near t=11 (7·π/2), and
  // cpu_temp swings 4 degrees either side of the flight's base.
  const double t = std::chrono::duration<double>(Clock::now() - d.started).count();
  const Pose p = pose_at(f, t);
  json::object o;
  o["cpu_temp"] = f.cpu_temp_c + 4.0 * std::sin(t / 20.0);
  o["cpu_usage"] = 20.0 + 10.0 * std::sin(t / 7.0);
  o["fc_temperature"] = 39.5;
  o["free_space_gb"] = 21.4;
  o["free_memory_mb"] = 812;
  // Voltage runs from 14.2 V when empty to 16.8 V when full; at 50 % it is 14.2 + 1.3 = 15.5 V.
  o["battery_voltage"] = 14.2 + 2.6 * p.battery_pct / 100.0;
  o["battery_percent"] = std::round(p.battery_pct);
  // The current oscillates between 6 and 10 A while flying and stays at 0.4 A on the ground.
  o["battery_current"] = f.flying ? 8.0 + 2.0 * std::sin(t / 5.0) : 0.4;
  // In the "vision" mode gps_present is false, but the GPS position fields are still filled.
  const bool gps = !telemetry_mode(d, "vision");
  o["gps_present"] = gps;
  o["gps_lat"] = p.lat;
  o["gps_lon"] = p.lon;
  o["gps_alt"] = 160.0 + p.altitude_m;
  o["vis_lat"] = p.lat + 0.00001;
  o["vis_lon"] = p.lon;
  o["baro_height"] = p.altitude_m;
  o["lidar_height"] = nullptr;
  o["lidar_active"] = false;
  o["climb_rate"] = p.climb_ms;
  o["roll"] = p.roll_deg;
  o["pitch"] = p.pitch_deg;
  o["yaw"] = p.heading_deg;
  o["flight_mode"] = f.flight_mode;
  o["mavlink_live"] = f.mavlink;
  o["compass"] = true;
  o["locked"] = s.sd_locked;
  o["camera_id"] = s.camera;
  o["camera_valid"] = f.camera;
  o["camera_fov"] = 84.0;
  o["camera_fps"] = f.camera ? 30.0 : 0.0;
  o["camera_width"] = f.camera ? 1280 : 0;
  o["camera_height"] = f.camera ? 720 : 0;
  json::array errors, warnings;
  if (!f.mavlink) errors.emplace_back("no heartbeat from the flight controller");
  // The warning uses the unrounded level, so at 29.6 % it warns although battery_percent shows
  // round(29.6) = 30.
  if (p.battery_pct < 30) warnings.emplace_back("battery low");
  if (f.cpu_temp_c >= 60) warnings.emplace_back("processor hot");
  o["errors"] = std::move(errors);
  o["warnings"] = std::move(warnings);
  o["notes"] = json::array({"sim"});
  o["build"] = s.corvel_build;
  return json::serialize(o);
}

// Runs `answer` only for a client the management password lets in.
template <class F>
RouteHandler gated(F answer) {
  // locked_for is checked on every request before `answer` runs, so a locked client gets
  // web_page() and the route's own body is never built.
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
               // With no password set, the hash is an empty string rather than null.
               manage["hash"] = s.password_digest.value_or("");
               manage["rev"] = "4.2.1";
               json::object o;
               o["manage"] = std::move(manage);
               o["build"] = s.corvel_build;
               return httpd::json_response(200, json::serialize(o));
             }));
  // Unlocking: the right digest lets this client in; a wrong one changes nothing.
  routes.add(8080, "/pass/", [](Drone& d, const httpd::Request& req) -> Awaitable {
    DroneState& s = state_of(d);
    const std::string digest = tail_of(req, "/pass/");
    std::lock_guard l(d.mu);
    // Unlocking is per remote address; later requests from that address pass until the password is
    // changed or removed. A wrong or empty digest still answers 200 "ok", so the reply does not
    // tell whether it matched.
    if (s.password_digest && *s.password_digest == digest) s.unlocked_clients.insert(req.remote_address);
    co_return httpd::text_response(200, "ok\n");
  });
  routes.add(8080, "/setpass/", gated([](Drone& d, const httpd::Request& req) {
               DroneState& s = state_of(d);
               const std::string digest = tail_of(req, "/setpass/");
               // Only the length is checked: any 32-character tail is stored as the digest as it
               // stands.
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
               // Unlocked addresses are forgotten too, so a password set later starts with nobody
               // unlocked.
               s.unlocked_clients.clear();
               return httpd::text_response(200, "ok\n");
             }));
  routes.add(8080, "/pubaddr/start", gated([](Drone& d, const httpd::Request& req) {
               DroneState& s = state_of(d);
               const std::string ttl = req.query_param("ttl");
               std::lock_guard l(d.mu);
               s.pub_active = true;
               // Starting again drops any earlier expiry; without `ttl`, the address stays open
               // until /pubaddr/stop.
               s.pub_expires.reset();
               if (!ttl.empty()) {
                 try {
                   // For example, ttl=60 expires one minute from now. std::stoll reads a leading
                   // number, so "60s" also gives 60, while "abc" throws and answers 400.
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
               // Expiry is applied here, when status is read: after a start with ttl=60, a read 61
               // s later switches pub_active off and reports "closed".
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
    DroneState& s = state_of(d);
    std::lock_guard l(d.mu);
    const double t = std::chrono::duration<double>(Clock::now() - d.started).count();
    json::object o;
    o["status"] = s.maps.empty() ? "no maps" : "tracking";
    // The count varies between 100 and 140 with a period of about 6.3 s; status depends only on
    // whether any maps are held.
    o["features"] = int(120 + 20 * std::sin(t));
    o["build"] = s.wendra_build;
    json::array maps;
    for (const auto& m : s.maps) maps.emplace_back(json::string(m));
    o["maps"] = std::move(maps);
    co_return httpd::json_response(200, json::serialize(o));
  });
}

}  // namespace vuzi::sim
