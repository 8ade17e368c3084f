#include "sim.hpp"

#include <boost/json/parse.hpp>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vuzi::sim {

namespace json = boost::json;

void Routes::add(unsigned short port, std::string path, RouteHandler h) { routes_[port][std::move(path)] = std::move(h); }

const RouteHandler* Routes::find(unsigned short port, const std::string& path) const {
  auto p = routes_.find(port);
  if (p == routes_.end()) return nullptr;
  if (auto it = p->second.find(path); it != p->second.end()) return &it->second;
  // Longest prefix route ending in "/" ("/pass/" takes "/pass/<digest>").
  const RouteHandler* best = nullptr;
  size_t best_len = 0;
  for (const auto& [route, h] : p->second)
    if (!route.empty() && route.back() == '/' && path.compare(0, route.size(), route) == 0 && route.size() > best_len) {
      best = &h;
      best_len = route.size();
    }
  return best;
}

std::vector<DroneConfig> load_fleet(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read the fleet file " + path);
  std::stringstream ss;
  ss << in.rdbuf();
  auto doc = json::parse(ss.str());
  std::vector<DroneConfig> out;
  for (const auto& d : doc.at("drones").as_array()) {
    const auto& o = d.as_object();
    DroneConfig c;
    c.name = o.contains("name") ? std::string(o.at("name").as_string()) : "drone";
    c.hkey = std::string(o.at("hkey").as_string());
    for (const auto& a : o.at("addresses").as_array()) c.addresses.emplace_back(a.as_string());
    c.ports = {5050};
    if (auto* ports = o.if_contains("ports"))
      for (const auto& p : ports->as_array()) {
        auto port = static_cast<unsigned short>(p.to_number<int>());
        if (port != 5050) c.ports.push_back(port);
      }
    if (auto* faults = o.if_contains("faults"))
      for (const auto& f : faults->as_object()) c.faults[std::string(f.key())] = std::string(f.value().as_string());
    c.extra = o;
    out.push_back(std::move(c));
  }
  return out;
}

httpd::Response web_page(unsigned status) {
  httpd::Response r;
  r.status = status;
  r.content_type = "text/html; charset=utf-8";
  r.body = "<!doctype html>\n<html><head><title>Sign in</title></head><body><form method=\"post\">"
           "<input type=\"password\" name=\"password\"></form></body></html>\n";
  return r;
}

std::optional<httpd::Response> apply_fault(Drone& drone, const httpd::Request& req) {
  std::string mode;
  int hit = 0;
  {
    std::lock_guard l(drone.mu);
    hit = ++drone.hits[req.path];
    const auto& f = drone.config.faults;
    if (auto it = f.find(req.path); it != f.end()) mode = it->second;
    else if (auto it2 = f.find(":" + std::to_string(req.local_port)); it2 != f.end()) mode = it2->second;
    else if (auto it3 = f.find("*"); it3 != f.end()) mode = it3->second;
  }
  if (mode.empty()) return std::nullopt;
  httpd::Response r;
  if (mode == "silent") {
    r.action = httpd::Action::Silent;
  } else if (mode.rfind("slow:", 0) == 0) {
    return std::nullopt;  // handled by the caller: answer normally, late
  } else if (mode == "webpage") {
    r = web_page();
  } else if (mode == "malformed") {
    r = httpd::json_response(200, "{\"cpu_temp\": 41.5, \"battery_voltage\": ");
  } else if (mode == "reset") {
    r.action = httpd::Action::Reset;
  } else if (mode == "oversized") {
    r = httpd::text_response(200, std::string(16 * 1024 * 1024, 'x'));
  } else if (mode == "fail_first") {
    if (hit > 1) return std::nullopt;
    r.action = httpd::Action::Reset;
  } else if (mode.rfind("body:", 0) == 0) {
    r = httpd::json_response(200, mode.substr(5));
  } else if (mode.rfind("members:", 0) == 0) {
    // One JSON object of that many distinct member names.
    const auto n = std::stoul(mode.substr(8));
    std::string body = "{\"yaw\":1";
    body.reserve(n * 12 + 16);
    for (unsigned long i = 0; i < n; ++i) body += ",\"m" + std::to_string(i) + "\":0";
    r = httpd::json_response(200, body + "}");
  } else if (mode.rfind("chunked:", 0) == 0) {
    // A large answer (a long list of warnings) in chunks of that many bytes.
    r = httpd::json_response(200, "{\"warnings\":[\"" + std::string(6 * 1024 * 1024, 'w') + "\"]}");
    r.chunk_size = std::stoul(mode.substr(8));
  } else if (mode.rfind("status:", 0) == 0) {
    r = httpd::text_response(static_cast<unsigned>(std::stoi(mode.substr(7))), "fault\n");
  } else {
    return std::nullopt;  // modes a service interprets itself (wrong_key)
  }
  return r;
}

namespace {
std::chrono::milliseconds slow_delay(Drone& drone, const httpd::Request& req) {
  std::lock_guard l(drone.mu);
  for (const auto& key : {req.path, ":" + std::to_string(req.local_port), std::string("*")}) {
    auto it = drone.config.faults.find(key);
    if (it != drone.config.faults.end() && it->second.rfind("slow:", 0) == 0)
      return std::chrono::milliseconds(std::stoi(it->second.substr(5)));
  }
  return std::chrono::milliseconds(0);
}
}  // namespace

httpd::Handler make_drone_handler(std::shared_ptr<Drone> drone, const Routes& routes) {
  return [drone, &routes](httpd::Request req) -> boost::asio::awaitable<httpd::Response> {
    if (drone->is_down()) {
      httpd::Response r;
      r.action = httpd::Action::Reset;
      co_return r;
    }
    if (auto f = apply_fault(*drone, req)) co_return *f;
    const RouteHandler* h = routes.find(req.local_port, req.path);
    // No co_await inside a conditional expression: GCC 12 miscompiles that.
    httpd::Response r;
    if (h) r = co_await (*h)(*drone, req);
    else r = httpd::text_response(404, "not found\n");
    r.delay = slow_delay(*drone, req);
    co_return r;
  };
}

}  // namespace vuzi::sim
