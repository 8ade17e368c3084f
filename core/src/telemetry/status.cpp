/*
 * Turns one parsed telemetry record into the poll's ok outcome object. Small derivations settle
 * the battery state, a position from GPS or the visual source, the altitude source, and whether
 * the camera streams. build_tag and build_date pull a tag and a YYYY-MM-DD date out of the
 * free-form build text, using words_of, decimal and iso_date_prefix. status_outcome applies them
 * all to the record, or to an empty record when none was read, and writes the same 29 members
 * either way.
 */
#include "telemetry/status.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "common/json_number.hpp"
#include "common/text.hpp"

namespace vuzi::telemetry {

namespace json = boost::json;

// Voltage decides when present. Above 1.0 V a pack is attached and percent, voltage and current
// pass through; at or below it, pack_attached is false. Without voltage, a positive percent still
// counts as attached. With neither percent nor current the state is unknown. Otherwise, for
// example percent 0 or only a current, pack_attached is false.
Battery battery_of(const CpuJson& r) {
  Battery b;
  const auto& v = r.battery_voltage;
  const auto& p = r.battery_percent;
  const auto& a = r.battery_current;
  if (v) {
    if (*v > 1.0) b = Battery{true, p, v, a};
    else b.pack_attached = false;
  } else if (p && *p > 0) {
    b = Battery{true, p, std::nullopt, a};
  } else if (!p && !a) {
    b.pack_attached = std::nullopt;
  } else {
    b.pack_attached = false;
  }
  return b;
}

Position position_of(const CpuJson& r) {
  // Values within 0.0001 of zero count as unset, so a 0,0 fix is never reported. GPS wins only
  // when gps_present is true; otherwise the visual pair is used with predicted true.
  auto usable = [](const std::optional<double>& x) { return x && std::fabs(*x) > 0.0001; };
  if (r.gps_present == true && usable(r.gps_lat) && usable(r.gps_lon)) return {r.gps_lat, r.gps_lon, false};
  if (usable(r.vis_lat) && usable(r.vis_lon)) return {r.vis_lat, r.vis_lon, true};
  return {};
}

std::optional<double> altitude_of(const CpuJson& r) {
  // Lidar height is used only when lidar_active is exactly true. A false or missing flag uses the
  // barometer height even if a lidar height was sent.
  return r.lidar_active == true ? r.lidar_height : r.baro_height;
}

bool camera_streaming_of(const CpuJson& r) {
  // Both dimensions must be present and positive; a valid camera flag alone does not count as
  // streaming.
  return r.camera_valid == true && r.camera_width && *r.camera_width > 0 && r.camera_height &&
         *r.camera_height > 0;
}

namespace {

// Splits on runs of ASCII whitespace and drops empty pieces: "  a  b " gives ["a","b"].
std::vector<std::string_view> words_of(std::string_view t) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < t.size()) {
    while (i < t.size() && is_ascii_space(t[i])) ++i;
    std::size_t j = i;
    while (j < t.size() && !is_ascii_space(t[j])) ++j;
    if (j > i) words.push_back(t.substr(i, j - i));
    i = j;
  }
  return words;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Optional sign (only "+" when !allow_minus), then at least one digit; value within [lo, hi].
std::optional<std::int64_t> decimal(std::string_view w, bool allow_minus, std::int64_t hi_limit,
                                    std::int64_t lo_limit) {
  bool negative = false;
  if (!w.empty() && (w[0] == '+' || (allow_minus && w[0] == '-'))) {
    negative = w[0] == '-';
    w.remove_prefix(1);
  }
  if (w.empty()) return std::nullopt;
  // Stops once the running value passes hi_limit + 1, before it can overflow. For example, "+300"
  // with hi_limit 255 ends at 300 > 256.
  std::int64_t v = 0;
  for (char c : w) {
    if (!is_digit(c)) return std::nullopt;
    v = v * 10 + (c - '0');
    if (v > hi_limit + 1) return std::nullopt;  // beyond any range of interest; stops overflow
  }
  // The sign is applied only after all digits are read, so lo_limit is checked against the signed
  // value.
  if (negative) v = -v;
  if (v > hi_limit || v < lo_limit) return std::nullopt;
  return v;
}

// "YYYY-MM-DD" shape at the start of t (at least 10 bytes).
bool iso_date_prefix(std::string_view t) {
  // Checks shape only: dashes at offsets 4 and 7 and digits at the other eight positions; the
  // month and day values are not checked.
  if (t.size() < 10 || t[4] != '-' || t[7] != '-') return false;
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!is_digit(t[i])) return false;
  return true;
}

constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};

}  // namespace

// Build texts come in three shapes: "... [tag]", "Mon D YYYY hh:mm:ss tag words" (the
// compiler's __DATE__ __TIME__) and "YYYY-MM-DD - tag"; anything else is the tag itself.
std::optional<std::string> build_tag(std::string_view build) {
  std::string_view t = trim_ws(build);
  std::string tag;
  // Takes the last '[' and the last ']', so "a [b] [c]" gives "c". If the last ']' comes before
  // the last '[', the other shapes are tried.
  const auto open = t.rfind('['), close = t.rfind(']');
  if (open != std::string_view::npos && close != std::string_view::npos && open < close) {
    tag = std::string(trim_ws(t.substr(open + 1, close - open - 1)));
  } else {
    auto w = words_of(t);
    bool month = false;
    // The compiler form needs at least five words, so a build text without tag words falls through
    // to the whole-text branch. The month match here ignores case.
    if (w.size() >= 5) {
      auto m = ascii_lower(w[0]);
      for (auto name : kMonths) month = month || m == name;
    }
    if (month && decimal(w[1], false, 255, 0) && decimal(w[2], false, 65535, 0) &&
        w[3].find(':') != std::string_view::npos) {
      for (std::size_t i = 4; i < w.size(); ++i) {
        if (i > 4) tag += ' ';
        tag += w[i];
      }
    } else if (t.size() > 10 && iso_date_prefix(t)) {
      auto rest = t.substr(10);
      while (!rest.empty() && (rest.front() == '-' || rest.front() == ' ')) rest.remove_prefix(1);
      tag = std::string(rest);
    } else {
      tag = std::string(t);
    }
  }
  // Empty brackets or a blank build give no tag at all.
  if (tag.empty()) return std::nullopt;
  return tag;
}

std::optional<std::string> build_date(std::string_view build) {
  std::string_view t = trim_ws(build);
  // An ISO prefix wins, and only its first 10 bytes are kept. Otherwise the month must be spelled
  // exactly as capitalised, the day must be 1–31 and the year 2000–2100. Month 3 and day 7 are
  // padded to "03" and "07".
  if (iso_date_prefix(t)) return std::string(t.substr(0, 10));
  auto w = words_of(t);
  if (w.size() < 3) return std::nullopt;
  static constexpr std::string_view kCapitalised[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int month = 0;
  for (int i = 0; i < 12; ++i)
    if (w[0] == kCapitalised[i]) month = i + 1;
  if (!month) return std::nullopt;
  // The day is read up to the uint32 maximum and the year within int32 before the range checks, so
  // oversized numbers are refused instead of wrapping.
  auto day = decimal(w[1], false, std::numeric_limits<std::uint32_t>::max(), 0);
  auto year = decimal(w[2], true, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min());
  if (!day || *day < 1 || *day > 31 || !year || *year < 2000 || *year > 2100) return std::nullopt;
  char out[16];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", int(*year), month, int(*day));
  return std::string(out);
}

namespace {

json::value opt(const std::optional<double>& v) { return json_number(v); }
// A missing optional becomes JSON null rather than a default value.
json::value opt(const std::optional<bool>& v) { return v ? json::value(*v) : json::value(nullptr); }
json::value opt(const std::optional<std::string>& v) {
  return v ? json::value(json::string(*v)) : json::value(nullptr);
}
json::value list(const std::vector<std::string>& v) {
  json::array a;
  for (const auto& s : v) a.emplace_back(json::string(s));
  return a;
}

}  // namespace

// Without a record, the empty kEmpty stands in, battery and position keep their defaults, and
// reporting is false. Every member is still written, so both cases share one shape.
json::value status_outcome(const CpuJson* record, std::optional<bool> password_set) {
  static const CpuJson kEmpty{};
  const CpuJson& r = record ? *record : kEmpty;
  const Battery b = record ? battery_of(r) : Battery{};
  const Position pos = record ? position_of(r) : Position{};
  std::optional<std::string> tag, date;
  if (r.build) {
    tag = build_tag(*r.build);
    date = build_date(*r.build);
  }
  json::object o;
  o.reserve(29);  // every member below: growing the table member by member costs more than the rest
  o["kind"] = "ok";
  o["reporting"] = record != nullptr;
  o["build"] = opt(r.build);
  o["build_tag"] = opt(tag);
  o["pack_attached"] = opt(b.pack_attached);
  o["battery_pct"] = opt(b.battery_pct);
  o["battery_v"] = opt(b.battery_v);
  o["current_a"] = opt(b.current_a);
  o["cpu_pct"] = opt(r.cpu_usage);
  o["temp_c"] = opt(r.cpu_temp);
  o["free_gb"] = opt(r.free_space_gb);
  o["altitude_m"] = opt(altitude_of(r));
  o["climb_ms"] = opt(r.climb_rate);
  o["roll_deg"] = opt(r.roll);
  o["pitch_deg"] = opt(r.pitch);
  o["heading_deg"] = opt(r.yaw);
  o["flight_mode"] = opt(r.flight_mode);
  o["build_date"] = opt(date);
  // A missing flag reports false here, not null, unlike sd_locked and password_set.
  o["mavlink"] = r.mavlink_live == true;
  o["sd_locked"] = opt(r.locked);
  o["password_set"] = opt(password_set);
  o["camera"] = r.camera_valid == true;
  o["camera_streaming"] = camera_streaming_of(r);
  o["lat"] = opt(pos.lat);
  o["lng"] = opt(pos.lng);
  o["predicted"] = pos.predicted;
  o["errors"] = list(r.errors);
  o["warnings"] = list(r.warnings);
  o["notes"] = list(r.notes);
  return o;
}

}  // namespace vuzi::telemetry
