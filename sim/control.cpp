// The lab's control of a running fleet (vuzi-sim --control ADDR:PORT): what a test or the
// lab script changes at run time, on an address of its own that the drones' networks do not
// reach (the lab puts it on the loopback of the drones' namespace).
//
//   GET  /drones          every drone: name, hkey, addresses, powered, down, faults, install_fail
//   POST /drones/ID       ID = name or hardware key; a JSON object of changes:
//                         "power": "on" | "off"     power a shut-down drone on, or cut it
//                         "faults": {KEY: MODE|null} set or remove fault entries
//                         "install_fail": "download" | null
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <cctype>

#include "control.hpp"
#include "drone_state.hpp"

namespace vuzi::sim {

namespace json = boost::json;

namespace {

using Awaitable = boost::asio::awaitable<httpd::Response>;

json::object describe(Drone& d) {
  DroneState& s = state_of(d);
  std::lock_guard l(d.mu);
  json::object o;
  o["name"] = d.config.name;
  o["hkey"] = d.config.hkey;
  json::array addresses;
  for (const auto& a : d.config.addresses) addresses.emplace_back(json::string(a));
  o["addresses"] = std::move(addresses);
  o["powered"] = !d.powered_off;
  o["down"] = Clock::now() < d.down_until;
  json::object faults;
  for (const auto& [k, v] : d.config.faults) faults[k] = v;
  o["faults"] = std::move(faults);
  o["install_fail"] = s.install_fail.empty() ? json::value(nullptr) : json::value(json::string(s.install_fail));
  return o;
}

std::shared_ptr<Drone> find(const std::vector<std::shared_ptr<Drone>>& drones, std::string id) {
  std::string lower = id;
  for (auto& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& d : drones) {
    std::string key = d->config.hkey;
    for (auto& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (d->config.name == id || key == lower) return d;
  }
  return nullptr;
}

httpd::Response refuse(unsigned status, std::string why) {
  json::object o;
  o["error"] = std::move(why);
  return httpd::json_response(status, json::serialize(o));
}

// Applies a change request; an empty text when it went through, else why not.
std::string apply(Drone& d, const json::object& change) {
  // Check everything first, so that a refused request changes nothing.
  const json::value* power = change.if_contains("power");
  if (power && !(power->is_string() && (power->get_string() == "on" || power->get_string() == "off")))
    return "power is \"on\" or \"off\"";
  const json::value* faults = change.if_contains("faults");
  if (faults) {
    if (!faults->is_object()) return "faults is an object";
    for (const auto& f : faults->get_object())
      if (!f.value().is_string() && !f.value().is_null()) return "a fault mode is a text or null";
  }
  const json::value* fail = change.if_contains("install_fail");
  if (fail && !fail->is_null() && !(fail->is_string() && (fail->get_string() == "download" || fail->get_string().empty())))
    return "install_fail is \"download\" or null";

  if (faults) {
    std::lock_guard l(d.mu);
    for (const auto& f : faults->get_object()) {
      if (f.value().is_null()) d.config.faults.erase(std::string(f.key()));
      else d.config.faults[std::string(f.key())] = std::string(f.value().get_string());
    }
  }
  if (fail) set_install_fail(d, fail->is_string() ? std::string(fail->get_string()) : std::string());
  if (power && power->get_string() == "on") power_on(d);
  if (power && power->get_string() == "off") {
    DroneState& s = state_of(d);
    std::lock_guard l(d.mu);
    d.powered_off = true;
    restart_now(d, s, std::chrono::hours(24 * 365));
  }
  return {};
}

}  // namespace

unsigned short serve_control(boost::asio::io_context& io, const std::string& address, unsigned short port,
                             std::vector<std::shared_ptr<Drone>> drones) {
  auto handler = [drones = std::move(drones)](httpd::Request req) -> Awaitable {
    if (req.path == "/drones" && req.method == "GET") {
      json::array all;
      for (const auto& d : drones) all.emplace_back(describe(*d));
      co_return httpd::json_response(200, json::serialize(all));
    }
    constexpr std::string_view prefix = "/drones/";
    if (req.path.rfind(prefix, 0) != 0 || req.path.size() == prefix.size()) co_return refuse(404, "not found");
    auto drone = find(drones, req.path.substr(prefix.size()));
    if (!drone) co_return refuse(404, "no such drone");
    if (req.method == "GET") co_return httpd::json_response(200, json::serialize(describe(*drone)));
    if (req.method != "POST") co_return refuse(405, "GET or POST");
    boost::system::error_code ec;
    auto body = json::parse(req.body, ec);
    if (ec || !body.is_object()) co_return refuse(400, "the body is a JSON object of changes");
    if (auto why = apply(*drone, body.get_object()); !why.empty()) co_return refuse(400, why);
    co_return httpd::json_response(200, json::serialize(describe(*drone)));
  };
  return httpd::serve(io, {address, port}, std::move(handler));
}

}  // namespace vuzi::sim
