// Module service (port 8080): camera state, settings file, settings schema and their writers.
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include "drone_state.hpp"

namespace vuzi::sim {

namespace json = boost::json;

namespace {

using Awaitable = boost::asio::awaitable<httpd::Response>;

// Decodes %XY escapes and leaves '+' as it is; (c | 32) lowercases letters, so "%2F" and "%2f"
// both give '/'. For example, "Main%20cam" gives "Main cam".
std::string percent_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      auto hex = [](char c) { return c >= '0' && c <= '9' ? c - '0' : (c | 32) - 'a' + 10; };
      out.push_back(char(hex(s[i + 1]) * 16 + hex(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// The file as the drone writes it: a header comment, values with spaces in quotes.
std::string settings_file(const DroneState& s) {
  std::string out = "# corvel local settings\n";
  // When a password is set its digest comes first, and any manage.hash key in settings is skipped,
  // so the file never holds two.
  if (s.password_digest) out += "manage.hash=" + *s.password_digest + "\n";
  for (const auto& [k, v] : s.settings) {
    if (k == "manage.hash") continue;
    // Only a space triggers quoting: video.label "Main camera" is written as video.label="Main
    // camera", and a value holding '=' or a tab is written bare.
    const bool quote = v.find(' ') != std::string::npos;
    out += k + "=" + (quote ? "\"" + v + "\"" : v) + "\n";
  }
  return out;
}

// Settings file lines as the drone reads them back (first "=", trimmed, one pair of quotes).
std::map<std::string, std::string> read_file(std::string_view body) {
  std::map<std::string, std::string> m;
  auto trim = [](std::string_view v) {
    while (!v.empty() && std::isspace(static_cast<unsigned char>(v.front()))) v.remove_prefix(1);
    while (!v.empty() && std::isspace(static_cast<unsigned char>(v.back()))) v.remove_suffix(1);
    return v;
  };
  // Lines split on '\n' only, and trim removes a trailing '\r'. Comment lines and lines without
  // '=' are skipped, and a later duplicate key overwrites an earlier one.
  std::size_t start = 0;
  while (start < body.size()) {
    auto end = body.find('\n', start);
    if (end == std::string_view::npos) end = body.size();
    auto line = trim(body.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == '#') continue;
    auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    auto v = trim(line.substr(eq + 1));
    // One surrounding pair of quotes is stripped: '  video.label = "Main camera"  ' gives key
    // video.label and value Main camera. A lone '"' is kept.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    m[std::string(trim(line.substr(0, eq)))] = std::string(v);
  }
  return m;
}

// Entries come in two shapes: an object with named fields, and, for video.bitrate_kbps, a
// six-element array in the same order (label, description, type, reference, variants, value).
// Values may be numbers, strings, objects or null.
const char* kSchema = R"({
  "flight.max_altitude_m": {"label": "Maximum altitude", "description": "Highest altitude the drone may climb to, in metres.", "value_type": "int", "reference": "flight/limits", "variants": null, "value": 120},
  "flight.return_altitude_m": {"label": "Return altitude", "description": "Altitude of the return flight, in metres.", "value_type": "int", "reference": "flight/return", "variants": null, "value": 40},
  "video.bitrate_kbps": ["Video bitrate", "Bitrate of the camera stream.", "enum", "video/stream", {"8000": "High", "4000": "Normal", "1500": "Low"}, "4000"],
  "video.label": {"label": "Camera label", "description": "Shown over the camera picture.", "value_type": "text", "reference": null, "variants": null, "value": {"default": "Main camera", "max": 32}},
  "manage.serial": {"label": "Serial number", "description": "Set at the factory.", "value_type": "text", "reference": "manage", "variants": null, "value": null}
})";

// Same per-request gate as the module service: a locked client gets web_page() and `answer` never
// runs.
template <class F>
RouteHandler gated(F answer) {
  return [answer](Drone& d, const httpd::Request& req) -> Awaitable {
    if (locked_for(d, req)) co_return web_page();
    co_return answer(d, req);
  };
}

}  // namespace

void register_settings_service(Routes& routes) {
  routes.add(8080, "/camstate", gated([](Drone& d, const httpd::Request&) {
               DroneState& s = state_of(d);
               std::lock_guard l(d.mu);
               json::object o;
               o["locked"] = s.sd_locked;
               o["camera"] = s.camera;
               return httpd::json_response(200, json::serialize(o));
             }));
  routes.add(8080, "/locals", gated([](Drone& d, const httpd::Request&) {
               DroneState& s = state_of(d);
               std::lock_guard l(d.mu);
               return httpd::text_response(200, settings_file(s));
             }));
  routes.add(8080, "/localsettings", gated([](Drone&, const httpd::Request&) {
               // The schema is one constant for every drone, but it is still behind the password.
               return httpd::json_response(200, kSchema);
             }));
  routes.add(8080, "/setlocals", gated([](Drone& d, const httpd::Request& req) {
               // The method is checked inside the gate, so a locked client gets the web page even
               // for a GET.
               if (req.method != "POST") return httpd::text_response(405, "POST only\n");
               DroneState& s = state_of(d);
               // Parsed before the lock. The parsed map replaces all settings, so any key missing
               // from the body is deleted.
               auto values = read_file(req.body);
               std::lock_guard l(d.mu);
               values.erase("manage.hash");  // the password is set through /setpass only
               s.settings = std::move(values);
               return httpd::text_response(200, "saved\n");
             }));
  routes.add(8080, "/setcamid/", gated([](Drone& d, const httpd::Request& req) {
               DroneState& s = state_of(d);
               // The profile is the decoded rest of the path: /setcamid/Wide%20angle sets "Wide
               // angle", and any slashes in the tail are kept.
               const std::string camera = percent_decode(req.path.substr(std::string_view("/setcamid/").size()));
               if (camera.empty()) return httpd::text_response(400, "no camera profile\n");
               std::lock_guard l(d.mu);
               s.camera = camera;
               return httpd::text_response(200, "ok\n");
             }));
}

}  // namespace vuzi::sim
