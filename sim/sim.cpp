/*
 * Builds the simulated fleet from a JSON fleet file, and answers each request a simulated drone
 * receives, injecting any configured fault. parse_fleet turns each listed drone into a DroneConfig
 * through drone_of, and expands a swarm template through add_swarm. At request time the handler
 * from make_drone_handler resets the connection of a drone that is down or not at that address.
 * Otherwise it lets apply_fault answer first, then finds the service by port and path through
 * Routes::find, and attaches any slow: delay. Fault modes and hit counters live in the Drone and
 * are read under Drone::mu.
 */
#include "sim.hpp"

#include <boost/json/parse.hpp>
#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <sstream>
#include <stdexcept>

#include "drone_state.hpp"

namespace vuzi::sim {

namespace json = boost::json;

// Adding a second handler for the same port and path replaces the first.
void Routes::add(unsigned short port, std::string path, RouteHandler h) { routes_[port][std::move(path)] = std::move(h); }

const RouteHandler* Routes::find(unsigned short port, const std::string& path) const {
  auto p = routes_.find(port);
  if (p == routes_.end()) return nullptr;
  // An exact path wins outright, before any prefix route is considered.
  if (auto it = p->second.find(path); it != p->second.end()) return &it->second;
  // Longest prefix route ending in "/" ("/pass/" takes "/pass/<digest>").
  const RouteHandler* best = nullptr;
  size_t best_len = 0;
  for (const auto& [route, h] : p->second)
    if (!route.empty() && route.back() == '/' && path.compare(0, route.size(), route) == 0 && route.size() > best_len) {
      best = &h;
      best_len = route.size();
    }
  // Null when no route matches, either exactly or by prefix; the drone handler then answers 404.
  return best;
}

namespace {

DroneConfig drone_of(const json::object& o) {
  DroneConfig c;
  // The "hkey" and "addresses" keys are required: at() throws when either is missing, and
  // as_string() throws when a value is not a string.
  c.name = o.contains("name") ? std::string(o.at("name").as_string()) : "drone";
  c.hkey = std::string(o.at("hkey").as_string());
  for (const auto& a : o.at("addresses").as_array()) c.addresses.emplace_back(a.as_string());
  // Port 5050 always comes first, and a 5050 in the list is dropped, so ports [8080, 5050] become
  // {5050, 8080}.
  c.ports = {5050};
  if (auto* ports = o.if_contains("ports"))
    for (const auto& p : ports->as_array()) {
      auto port = static_cast<unsigned short>(p.to_number<int>());
      if (port != 5050) c.ports.push_back(port);
    }
  if (auto* faults = o.if_contains("faults"))
    for (const auto& f : faults->as_object()) c.faults[std::string(f.key())] = std::string(f.value().as_string());
  // extra keeps the whole object, including the fields read above, so that each service can read
  // its own settings from it.
  c.extra = o;
  return c;
}

std::uint32_t parse_ipv4(std::string_view text) {
  unsigned b[4] = {};
  char tail = 0;
  // The trailing %c raises the count to 5 when anything follows the fourth number, so only exactly
  // four numbers pass. For example, "10.80.0" gives a count of 3 and throws.
  if (std::sscanf(std::string(text).c_str(), "%u.%u.%u.%u%c", &b[0], &b[1], &b[2], &b[3], &tail) != 4 || b[0] > 255 ||
      b[1] > 255 || b[2] > 255 || b[3] > 255)
    throw std::runtime_error("not an IPv4 address: " + std::string(text));
  return (b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
}

// The inverse of parse_ipv4: it unpacks the four bytes, highest first, into dotted text.
std::string dotted(std::uint32_t v) {
  return std::to_string(v >> 24) + "." + std::to_string((v >> 16) & 0xff) + "." + std::to_string((v >> 8) & 0xff) +
         "." + std::to_string(v & 0xff);
}

// The word the page's generated name of a hardware key begins with: FNV-1a over the key's
// hex digits picks one of these 24.
constexpr const char* kNameWords[24] = {"Falcon", "Osprey", "Kestrel", "Harrier", "Condor", "Merlin", "Talon", "Raven",
                                        "Shrike", "Petrel", "Skua",   "Kite",    "Vector",  "Vertex", "Apex",  "Delta",
                                        "Rotor",  "Pylon",  "Nimbus", "Zenith",  "Comet",   "Vulcan", "Beacon", "Lancer"};

std::string name_word(const std::string& hex) {
  // These are FNV-1a's 32-bit offset basis and prime. The result therefore depends on every
  // character of the key.
  std::uint32_t h = 2166136261u;
  for (const char c : hex) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  return kNameWords[h % 24];
}

// Many drones from one template: consecutive addresses of one network, keys made from their
// number, positions spread over a disc around `position` (a sunflower pattern, so no two
// drones sit on one spot), each starting its orbit at another point.
void add_swarm(const json::object& s, std::vector<DroneConfig>& out) {
  const long count = s.at("count").to_number<long>();
  const std::string network(s.at("network").as_string());
  const auto slash = network.find('/');
  // A network written without "/N" is taken as a /24.
  const unsigned prefix = slash == std::string::npos ? 24 : unsigned(std::stoul(network.substr(slash + 1)));
  // The range 16 to 30 keeps the shift below in range and gives between 2 and 65534 usable hosts.
  if (prefix < 16 || prefix > 30) throw std::runtime_error("swarm network must be a /16 to /30");
  // For a /21, this is ~0 shifted left by 11, which gives 0xFFFFF800.
  const std::uint32_t mask = ~std::uint32_t(0) << (32 - prefix);
  const std::uint32_t base = parse_ipv4(network.substr(0, slash)) & mask;
  const long first = s.contains("first_host") ? s.at("first_host").to_number<long>() : 10;
  // The network and broadcast addresses are excluded. A /24 gives 254 hosts, so 244 drones from
  // host 10 end at host 253 and fit, while 300 do not.
  const long hosts = (long(1) << (32 - prefix)) - 2;
  if (count < 1 || first < 1 || first + count - 1 > hosts)
    throw std::runtime_error("swarm of " + std::to_string(count) + " does not fit " + network);
  const std::string name = s.contains("name") ? std::string(s.at("name").as_string()) : "swarm";
  const std::string key_prefix = s.contains("key_prefix") ? std::string(s.at("key_prefix").as_string()) : "5a";
  double lat = 50.4501, lon = 30.5234;
  if (auto* p = s.if_contains("position"); p && p->is_array() && p->as_array().size() == 2) {
    lat = p->as_array()[0].to_number<double>();
    lon = p->as_array()[1].to_number<double>();
  }
  const double spread = s.contains("spread_m") ? s.at("spread_m").to_number<double>() : 6000.0;
  // Keys whose generated name would begin with one of these words are passed over, so that a
  // swarm beside named drones ("Merlin-084") brings no second Merlin.
  std::vector<std::string> avoid;
  if (auto* a = s.if_contains("avoid_names"); a && a->is_array())
    for (const auto& w : a->as_array())
      if (w.is_string()) avoid.emplace_back(w.as_string());
  // With fewer than 24 avoided words, at least one of the words stays allowed.
  if (avoid.size() >= std::size(kNameWords)) throw std::runtime_error("swarm avoid_names leaves no name");
  // The serial is shared by the whole swarm, so a serial passed over for one drone is never given
  // to a later one, and no two keys repeat.
  long serial = 0;
  for (long i = 0; i < count; ++i) {
    // Each drone starts as a copy of the template, so ports, battery_pct and other service
    // settings pass through to every drone.
    json::object o = s;
    // Swarm-only keys are erased so that they do not end up in each drone's extra; "name" and
    // "position" are overwritten below instead.
    for (const char* k : {"count", "network", "first_host", "key_prefix", "spread_m", "avoid_names"}) o.erase(k);
    char num[24];
    // For i = 0 this gives "0001".
    std::snprintf(num, sizeof num, "%04ld", i + 1);
    o["name"] = name + "-" + num;
    char key[40];
    do {
      // The key prefix is zero-padded to 32 characters. With "5a" and serial 300, the key is "5a"
      // followed by zeros and ending in "12c".
      std::snprintf(key, sizeof key, "%s%0*lx", key_prefix.c_str(), int(32 - key_prefix.size()), ++serial);
    } while (std::find(avoid.begin(), avoid.end(), name_word(key)) != avoid.end());
    o["hkey"] = key;
    // Hosts are numbered from first. In a /21 with first 10, drone i = 299 is host 309, which is
    // 1×256 + 53, giving 10.80.1.53.
    const std::string address = dotted(base + std::uint32_t(first + i));
    o["addresses"] = json::array{json::string(address)};
    // A default interface is added only when the template brings no interfaces of its own.
    if (!o.contains("interfaces"))
      o["interfaces"] = json::array{json::object{{"name", "eth0"}, {"cidr", address + "/" + std::to_string(prefix)}}};
    // The square root spreads drones evenly by area. The outermost drone sits just inside spread:
    // with 300 drones and 1000 m, it is about 999.2 m out.
    const double r = spread * std::sqrt((i + 0.5) / double(count));
    // 137.508° is the golden angle; turning by it for each drone keeps consecutive drones apart.
    // The value is converted to radians here.
    const double a = double(i) * 137.508 * std::numbers::pi / 180.0;
    const double north = r * std::cos(a), east = r * std::sin(a);
    // Metres become degrees at 111320 m per degree of latitude. Longitude degrees shrink with
    // cos(latitude), so east is divided by that factor as well.
    o["position"] = json::array{lat + north / 111320.0, lon + east / (111320.0 * std::cos(lat * std::numbers::pi / 180.0))};
    // Each drone starts 47° further along its orbit than the one before, wrapping at 360; i = 8
    // gives 16°.
    o["phase_deg"] = double((i * 47) % 360);
    // The template now carries the hkey and addresses that drone_of requires.
    out.push_back(drone_of(o));
  }
}

}  // namespace

std::vector<DroneConfig> parse_fleet(std::string_view text) {
  // json::parse throws on text that is not JSON, and as_object() throws when the root is not an
  // object.
  auto doc = json::parse(text);
  std::vector<DroneConfig> out;
  const auto& root = doc.as_object();
  if (auto* drones = root.if_contains("drones"))
    for (const auto& d : drones->as_array()) out.push_back(drone_of(d.as_object()));
  if (auto* swarm = root.if_contains("swarm")) add_swarm(swarm->as_object(), out);
  if (out.empty()) throw std::runtime_error("the fleet has no drones");
  return out;
}

std::vector<DroneConfig> load_fleet(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read the fleet file " + path);
  std::stringstream ss;
  ss << in.rdbuf();
  return parse_fleet(ss.str());
}

httpd::Response web_page(unsigned status) {
  httpd::Response r;
  r.status = status;
  r.content_type = "text/html; charset=utf-8";
  // A sign-in form served as HTML, for the "webpage" fault.
  r.body = "<!doctype html>\n<html><head><title>Sign in</title></head><body><form method=\"post\">"
           "<input type=\"password\" name=\"password\"></form></body></html>\n";
  return r;
}

bool periodic_quiet(const std::string& mode, std::chrono::milliseconds elapsed) {
  unsigned up = 0, down = 0;
  // Both numbers must parse, and any ":reset" suffix is ignored here. A cycle of zero length is
  // never quiet.
  if (std::sscanf(mode.c_str(), "periodic:%u:%u", &up, &down) != 2 || up + down == 0) return false;
  const long long cycle = (long long)(up + down) * 1000;
  // The quiet part is the tail of each cycle. For periodic:2:3 at 7500 ms, 7500 mod 5000 is 2500,
  // which is at least 2000, so the drone is quiet.
  return elapsed.count() % cycle >= (long long)up * 1000;
}

std::optional<httpd::Response> apply_fault(Drone& drone, const httpd::Request& req) {
  std::string mode;
  int hit = 0;
  std::chrono::milliseconds up{0};
  {
    std::lock_guard l(drone.mu);
    // Every request is counted per path, even without a fault, and before the mode is known, so
    // fail_first sees 1 on the first request.
    hit = ++drone.hits[req.path];
    up = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - drone.started);
    const auto& f = drone.config.faults;
    // A path key wins over a ":port" key, which wins over "*". The mode is copied under the lock
    // because the lab can change faults while requests run.
    if (auto it = f.find(req.path); it != f.end()) mode = it->second;
    else if (auto it2 = f.find(":" + std::to_string(req.local_port)); it2 != f.end()) mode = it2->second;
    else if (auto it3 = f.find("*"); it3 != f.end()) mode = it3->second;
  }
  if (mode.empty()) return std::nullopt;
  httpd::Response r;
  if (mode == "silent") {
    r.action = httpd::Action::Silent;
  } else if (mode.rfind("periodic:", 0) == 0) {
    // Answers for UP seconds, then nothing for DOWN seconds, over and over: a drone that
    // drifts out of range now and then.
    if (!periodic_quiet(mode, up)) return std::nullopt;
    // The ":reset" suffix turns the quiet part from no answer into a connection reset.
    const bool reset = mode.size() > 6 && mode.compare(mode.size() - 6, 6, ":reset") == 0;
    r.action = reset ? httpd::Action::Reset : httpd::Action::Silent;
  } else if (mode.rfind("slow:", 0) == 0) {
    return std::nullopt;  // handled by the caller: answer normally, late
  } else if (mode == "webpage") {
    r = web_page();
  } else if (mode == "malformed") {
    // The body is deliberately cut off partway through its JSON.
    r = httpd::json_response(200, "{\"cpu_temp\": 41.5, \"battery_voltage\": ");
  } else if (mode == "reset") {
    r.action = httpd::Action::Reset;
  } else if (mode == "oversized") {
    r = httpd::text_response(200, std::string(16 * 1024 * 1024, 'x'));
  } else if (mode == "fail_first") {
    // Hits are counted per path, so each path fails once, even when the fault comes from ":port"
    // or "*".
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
    // stoul throws when the chunk size is not a number.
    r.chunk_size = std::stoul(mode.substr(8));
  } else if (mode == "endless") {
    // An answer that never ends (a runaway log), sent as fast as the client reads it until it
    // hangs up; the same piece each time, so that the simulator itself holds next to nothing.
    r.content_type = "application/json";
    r.stream = [](httpd::SendPiece send) -> boost::asio::awaitable<void> {
      static const std::string piece(64 * 1024, 'w');
      if (!co_await send("{\"warnings\":[\"")) co_return;
      // send returns false once the client hangs up, which ends the loop; the array is never
      // closed.
      while (co_await send(piece)) {
      }
    };
  } else if (mode.rfind("status:", 0) == 0) {
    // "status:503", for example, gives a 503 with the text "fault\n".
    r = httpd::text_response(static_cast<unsigned>(std::stoi(mode.substr(7))), "fault\n");
  } else {
    return std::nullopt;  // modes a service interprets itself (wrong_key)
  }
  return r;
}

namespace {
std::chrono::milliseconds slow_delay(Drone& drone, const httpd::Request& req) {
  std::lock_guard l(drone.mu);
  // The same key order as apply_fault, except that a key whose mode is not slow: is skipped. With
  // faults {"/x": "wrong_key", "*": "slow:500"}, a request to /x gets 500 ms.
  for (const auto& key : {req.path, ":" + std::to_string(req.local_port), std::string("*")}) {
    auto it = drone.config.faults.find(key);
    if (it != drone.config.faults.end() && it->second.rfind("slow:", 0) == 0)
      return std::chrono::milliseconds(std::stoi(it->second.substr(5)));
  }
  // No slow: mode gives no delay.
  return std::chrono::milliseconds(0);
}
}  // namespace

httpd::Handler make_drone_handler(std::shared_ptr<Drone> drone, const Routes& routes) {
  // The Routes are captured by reference and must outlive the handler. The shared_ptr keeps the
  // drone alive for as long as the handler exists.
  return [drone, &routes](httpd::Request req) -> boost::asio::awaitable<httpd::Response> {
    // This check runs before faults and hit counting, so a restarting drone, or an address it does
    // not serve, only ever resets the connection.
    if (drone->is_down() || !reachable_at(*drone, req.local_address)) {
      httpd::Response r;
      r.action = httpd::Action::Reset;
      co_return r;
    }
    // A fault's answer skips routing and the slow delay alike.
    if (auto f = apply_fault(*drone, req)) co_return *f;
    const RouteHandler* h = routes.find(req.local_port, req.path);
    // No co_await inside a conditional expression: GCC 12 miscompiles that.
    httpd::Response r;
    if (h) r = co_await (*h)(*drone, req);
    else r = httpd::text_response(404, "not found\n");
    // The delay is attached after the service has built its answer.
    r.delay = slow_delay(*drone, req);
    co_return r;
  };
}

}  // namespace vuzi::sim
