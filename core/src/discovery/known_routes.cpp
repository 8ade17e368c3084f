/*
 * Keeps the private addresses at which drones were seen, each with its subnet, key and last
 * sighting in Unix seconds. apply_sightings folds seen drones into the list and prunes old
 * entries, and format_routes_file renders the list as fixed-layout JSON. parse_routes_file reads
 * the list back all or nothing, and load_routes_file turns any failure into an empty list.
 * RoutesFile writes snapshots under a path lock and a separate write lock, skipping any snapshot
 * whose generation is not newer than one already written.
 */
#include "discovery/known_routes.hpp"

#include <boost/json/serialize.hpp>
#include <boost/json/string.hpp>
#include <boost/json/value.hpp>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>

#include "common/atomic_file.hpp"
#include "common/strict_json.hpp"

namespace vuzi::discovery {

namespace json = boost::json;

std::uint64_t unix_now() {
  auto d = std::chrono::system_clock::now().time_since_epoch();
  auto s = std::chrono::duration_cast<std::chrono::seconds>(d).count();
  // A clock set before the epoch gives 0 rather than a wrapped value.
  return s < 0 ? 0 : std::uint64_t(s);
}

// ---- writing ----------------------------------------------------------------

std::string format_routes_file(const std::vector<KnownRoute>& routes) {
  // Going through the JSON serializer quotes the text and escapes quotes and control characters in
  // it.
  auto str = [](const std::string& s) { return json::serialize(json::string(s)); };
  std::string out = "{\n  \"routes\": [";
  // An empty list closes the array on the same line, with no inner newline.
  if (routes.empty()) return out + "]\n}";
  for (size_t i = 0; i < routes.size(); ++i) {
    const auto& r = routes[i];
    out += i == 0 ? "\n" : ",\n";
    out += "    {\n";
    out += "      \"address\": " + str(r.address) + ",\n";
    out += "      \"subnet\": {\n";
    // The base is written as dotted text, the form as_ipv4 reads back.
    out += "        \"base\": \"" + format_ipv4(r.subnet.base) + "\",\n";
    out += "        \"prefix\": " + std::to_string(unsigned(r.subnet.prefix)) + "\n";
    out += "      },\n";
    out += "      \"hkey\": " + str(r.hkey) + ",\n";
    out += "      \"last_seen\": " + std::to_string(r.last_seen) + "\n";
    out += "    }";
  }
  return out + "\n  ]\n}";
}

// ---- strict reading ----------------------------------------------------------

namespace {

// A record read either from an object by member names, or from an array by position.
const json::value* field(const json::value& v, std::string_view name, std::size_t index, std::size_t count) {
  // Objects are looked up by name. Arrays are accepted only at exactly count elements, for example
  // a route as [address, subnet, hkey, last_seen].
  if (v.is_object()) {
    auto it = v.get_object().find(name);
    return it == v.get_object().end() ? nullptr : &it->value();
  }
  if (v.is_array() && v.get_array().size() == count) return &v.get_array()[index];
  return nullptr;
}

std::optional<std::uint64_t> as_u64(const json::value* v) {
  if (!v) return std::nullopt;
  if (v->is_uint64()) return v->get_uint64();
  // Negative integers, doubles and non-numbers give nothing.
  if (v->is_int64() && v->get_int64() >= 0) return std::uint64_t(v->get_int64());
  return std::nullopt;
}

std::optional<Ipv4> as_ipv4(const json::value* v) {
  if (!v || !v->is_string()) return std::nullopt;
  return parse_ipv4(v->get_string());
}

std::optional<KnownRoute> read_route(const json::value& v) {
  auto address = field(v, "address", 0, 4);
  auto subnet = field(v, "subnet", 1, 4);
  auto hkey = field(v, "hkey", 2, 4);
  auto last_seen = as_u64(field(v, "last_seen", 3, 4));
  // Missing members fail the route, and hkey must be a string; address must also be IPv4 text,
  // checked next.
  if (!address || !subnet || !hkey || !last_seen || !hkey->is_string()) return std::nullopt;
  if (!as_ipv4(address)) return std::nullopt;
  auto base = as_ipv4(field(*subnet, "base", 0, 2));
  auto prefix = as_u64(field(*subnet, "prefix", 1, 2));
  // The prefix must fit the 8-bit field; a subnet read from a 2-element array takes base then
  // prefix.
  if (!base || !prefix || *prefix > 255) return std::nullopt;
  return KnownRoute{std::string(address->get_string()), Cidr{*base, std::uint8_t(*prefix)},
                    std::string(hkey->get_string()), *last_seen};
}

}  // namespace

std::optional<std::vector<KnownRoute>> parse_routes_file(std::string_view text) {
  // A member named twice anywhere makes the file unreadable.
  auto checked = parse_json_checked(text, kAllDepths);
  if (!checked) return std::nullopt;
  const json::value& doc = *checked;
  const json::value* routes = nullptr;
  if (doc.is_object()) {
    auto it = doc.get_object().find("routes");
    if (it != doc.get_object().end()) routes = &it->value();
  } else if (doc.is_array() && doc.get_array().size() == 1) {
    routes = &doc.get_array()[0];
  }
  if (!routes || !routes->is_array()) return std::nullopt;
  std::vector<KnownRoute> out;
  for (const auto& v : routes->get_array()) {
    auto r = read_route(v);
    // One bad record makes the whole file unreadable, not just that record.
    if (!r) return std::nullopt;
    out.push_back(std::move(*r));
  }
  return out;
}

std::vector<KnownRoute> load_routes_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file, a read error or unparsable text all give an empty list, the same as having no
  // routes.
  if (!in) return {};
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return {};
  auto routes = parse_routes_file(text);
  return routes ? std::move(*routes) : std::vector<KnownRoute>{};
}

// ---- prune and update --------------------------------------------------------

namespace {
// A sighting stamped in the future has age 0, so the subtraction never wraps.
std::uint64_t age(std::uint64_t now, std::uint64_t then) { return then > now ? 0 : now - then; }
}  // namespace

std::vector<KnownRoute> prune_routes(std::vector<KnownRoute> routes, std::uint64_t now) {
  std::erase_if(routes, [&](const KnownRoute& r) { return age(now, r.last_seen) > kRouteRetentionS; });
  return routes;
}

bool apply_sightings(std::vector<KnownRoute>& routes, const std::vector<DroneSummary>& drones,
                     const std::vector<Cidr>& drone_networks, std::uint64_t now) {
  bool changed = false;
  for (const auto& drone : drones) {
    for (const auto& route : drone.routes) {
      // Only reachable routes with private, link-local or shared-space IPv4 addresses are kept;
      // host names and public addresses are skipped.
      if (!route.reachable) continue;
      auto addr = parse_ipv4(route.address);
      if (!addr || !(is_private_or_link_local(*addr) || is_shared_space(*addr))) continue;
      Cidr subnet{*addr & 0xffffff00u, 24};
      for (const auto& n : drone_networks)
        if (cidr_contains(n, *addr)) {
          subnet = n;
          break;
        }
      auto it = std::find_if(routes.begin(), routes.end(), [&](const KnownRoute& k) { return k.address == route.address; });
      if (it != routes.end()) {
        // The timestamp is always refreshed. A change is reported only for a new key or subnet, or
        // when the stored sighting is older than kRouteRefreshS, so frequent resightings alone
        // don't call for a write.
        if (it->hkey != drone.hkey || it->subnet != subnet || age(now, it->last_seen) > kRouteRefreshS) changed = true;
        it->hkey = drone.hkey;
        it->subnet = subnet;
        it->last_seen = now;
      } else {
        routes.push_back(KnownRoute{route.address, subnet, drone.hkey, now});
        changed = true;
      }
    }
  }
  const auto before = routes.size();
  routes = prune_routes(std::move(routes), now);
  // Entries dropped by pruning also count as a change, even when no sighting changed anything.
  return changed || routes.size() != before;
}

// ---- file output --------------------------------------------------------------

bool write_routes_file(const std::filesystem::path& path, const std::string& text) {
  std::error_code ec;
  // A failure to create directories is not reported here; the write that follows then fails and
  // returns false.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  // A false result from write_file_atomically counts as success.
  return !write_file_atomically(path, text, 0644);
}

void RoutesFile::set_path(std::filesystem::path p) {
  std::lock_guard lock(path_mu_);
  path_ = std::move(p);
}

std::optional<std::filesystem::path> RoutesFile::path() const {
  std::lock_guard lock(path_mu_);
  return path_;
}

void RoutesFile::write(const std::vector<KnownRoute>& snapshot, std::uint64_t generation) {
  auto p = path();  // the path lock is released before any file work
  if (!p) return;
  // Formatting happens before taking the write lock, so the lock covers only the generation check
  // and the file write.
  const std::string text = format_routes_file(snapshot);
  std::lock_guard lock(write_mu_);
  if (generation <= written_generation_) return;  // a newer list is already on disk
  // The generation is recorded only after a successful write, so after a failure a call with the
  // same or a later generation still writes.
  if (write_routes_file(*p, text)) written_generation_ = generation;
}

}  // namespace vuzi::discovery
