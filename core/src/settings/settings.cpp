/*
 * Reads and writes the name=value settings file, takes the camera name out of a camera-state JSON
 * body, separates the names that stay on one drone from the rest, hashes the rest into a
 * fingerprint, and turns a JSON settings schema into Field records and back. SettingsMap is a
 * std::map, so the file writer and the fingerprint both see names in byte-wise order whatever
 * order they were added in. is_held_back is the single rule used by both split_shareable and
 * settings_fingerprint, so a held-back name never changes the fingerprint. read_field serves
 * parse_schema, and to_json writes every Field member, using null where one is absent.
 */
#include "settings/settings.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <cstdint>
#include <cstdio>

#include "common/json_number.hpp"
#include "common/strict_json.hpp"
#include "common/text.hpp"

namespace vuzi::settings {

namespace json = boost::json;

SettingsMap parse_settings_file(std::string_view text) {
  SettingsMap map;
  std::size_t start = 0;
  // The <= gives an empty text, and the piece after a trailing newline, one pass each; that pass
  // finds an empty line, continues, and moves start past the size, which ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // One '\r' is dropped before trimming so that CRLF files parse like LF ones.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim_ws(line);
    if (line.empty() || line.front() == '#') continue;
    // Only the first '=' splits, so "k=a=b" gives name "k" and value "a=b"; a line with no '=' is
    // dropped, and "=v" gives an empty name.
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view name = trim_ws(line.substr(0, eq));
    std::string_view value = trim_ws(line.substr(eq + 1));
    // One pair of surrounding quotes is the file's way of keeping spaces; nothing is unescaped.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // A name seen again overwrites the earlier value, so the last line wins.
    map[std::string(name)] = std::string(value);
    if (end == text.size()) break;
  }
  return map;
}

std::string settings_file_body(const SettingsMap& map) {
  std::string body;
  for (const auto& [name, value] : map) {
    // The camera profile is left out because it is sent on its own. Values are written raw, and
    // parsing splits at the first '=', so a value holding '=' reads back unchanged.
    if (name == kCameraProfile) continue;
    body += name;
    body += '=';
    body += value;
    body += '\n';
  }
  return body;
}

std::optional<std::string> camera_from_camstate(std::string_view body) {
  auto v = parse_json_checked(body, depth_bit(1));
  if (!v) return std::nullopt;
  const json::value* camera = nullptr;
  // Two shapes are accepted: an object whose "camera" member is a string, or an array of exactly
  // one string. Any other top-level value, a missing member or a non-string gives nothing, and the
  // text is returned untrimmed.
  if (const auto* o = v->if_object()) {
    auto it = o->find("camera");
    if (it != o->end()) camera = &it->value();
  } else if (const auto* a = v->if_array()) {
    if (a->size() != 1) return std::nullopt;
    camera = &(*a)[0];
  }
  if (!camera || !camera->is_string()) return std::nullopt;
  return std::string(camera->get_string());
}

bool is_held_back(std::string_view name) {
  static constexpr std::string_view kHeldBack[] = {"manage.hash", "manage.serial", "manage.uuid",
                                                   "vision_gps.start_latitude", "vision_gps.start_longitude"};
  for (auto h : kHeldBack)
    if (name == h || (name.size() > h.size() && name.starts_with(h) && name[h.size()] == '.')) return true;
  return false;
}

Split split_shareable(const SettingsMap& map) {
  Split s;
  for (const auto& [name, value] : map) {
    // held is filled in map order, so it comes out sorted.
    if (is_held_back(name)) s.held.push_back(name);
    else s.shareable.emplace(name, value);
  }
  return s;
}

std::string settings_fingerprint(const SettingsMap& map) {
  // These are the FNV-1a 64 offset basis and prime. Each byte is XORed in and then multiplied,
  // wrapping modulo 2^64. An empty or fully held-back map hashes to the basis itself,
  // "cbf29ce484222325".
  std::uint64_t h = 0xcbf29ce484222325ull;
  auto feed = [&h](std::string_view bytes) {
    for (unsigned char b : bytes) {
      h ^= b;
      h *= 0x100000001b3ull;
    }
  };
  for (const auto& [name, value] : map) {
    if (is_held_back(name)) continue;
    feed(name);
    feed("=");
    feed(value);
    // The separators keep an empty-valued entry from vanishing: {a=1} feeds "a=1\n", while {a=1,
    // b=} feeds "a=1\nb=\n".
    feed("\n");
  }
  // 16 hex digits plus the terminating NUL.
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

namespace {

// The index order is both the position order of the array form and the index that read_member
// switches on.
constexpr std::string_view kFieldNames[6] = {"label", "description", "value_type", "reference", "variants", "value"};

Status read_text(const json::value& v, std::string_view name, std::optional<std::string>& out) {
  // null leaves the optional empty, just like a missing member.
  if (v.is_null()) return success();
  if (!v.is_string()) return fail("invalid type for `" + std::string(name) + "`: expected a string");
  out = std::string(v.get_string());
  return success();
}

Status read_variants(const json::value& v, std::optional<std::map<std::string, std::string>>& out) {
  if (v.is_null()) return success();
  if (!v.is_object()) return fail("invalid type for `variants`: expected an object of strings");
  std::map<std::string, std::string> m;
  for (const auto& e : v.get_object()) {
    // A single non-string value fails the whole variants map; it is not skipped.
    if (!e.value().is_string()) return fail("invalid type for `variants`: expected an object of strings");
    m[std::string(e.key())] = std::string(e.value().get_string());
  }
  out = std::move(m);
  return success();
}

Status read_member(Field& f, int index, const json::value& v) {
  switch (index) {
    case 0: return read_text(v, kFieldNames[0], f.label);
    case 1: return read_text(v, kFieldNames[1], f.description);
    case 2: return read_text(v, kFieldNames[2], f.value_type);
    case 3: return read_text(v, kFieldNames[3], f.reference);
    case 4: return read_variants(v, f.variants);
    default:
      // value takes any non-null JSON as it is, and null leaves it unset.
      if (!v.is_null()) f.value = v;
      return success();
  }
}

}  // namespace

Result<Field> read_field(const json::value& v) {
  Field f;
  if (const auto* o = v.if_object()) {
    // Members whose key is none of the six names are ignored. The first member that fails ends the
    // read with its error.
    for (const auto& m : *o)
      for (int i = 0; i < 6; ++i)
        if (m.key() == kFieldNames[i])
          if (auto r = read_member(f, i, m.value()); !r) return fail(r.error());
    return f;
  }
  if (const auto* a = v.if_array()) {
    // The array form is positional and must have exactly six elements, counting nulls.
    if (a->size() != 6) return fail("invalid length " + std::to_string(a->size()) + ", expected a field of 6 elements");
    for (int i = 0; i < 6; ++i)
      if (auto r = read_member(f, i, (*a)[i]); !r) return fail(r.error());
    return f;
  }
  return fail("invalid type: expected a field object");
}

Result<Schema> parse_schema(std::string_view body) {
  // A field may not repeat a member; a repeated setting name keeps its last field.
  auto v = parse_json_checked(body, depth_bit(2));
  if (!v) return fail(v.error());
  if (!v->is_object()) return fail("invalid type: expected an object of settings fields");
  Schema schema;
  // The first bad field fails the whole schema. The result is ordered by setting name, not by the
  // order in the body.
  for (const auto& m : v->get_object()) {
    auto f = read_field(m.value());
    if (!f) return fail(f.error());
    schema[std::string(m.key())] = std::move(*f);
  }
  return schema;
}

json::value to_json(const SettingsMap& map) {
  json::object o;
  for (const auto& [k, v] : map) o[k] = v;
  return o;
}

json::value to_json(const Field& f) {
  auto text = [](const std::optional<std::string>& s) { return s ? json::value(json::string(*s)) : json::value(nullptr); };
  json::object o;
  // All six members are always written, null when absent, in kFieldNames order, because
  // boost::json::object keeps insertion order.
  o["label"] = text(f.label);
  o["description"] = text(f.description);
  o["value_type"] = text(f.value_type);
  o["reference"] = text(f.reference);
  if (f.variants) {
    json::object vars;
    for (const auto& [k, v] : *f.variants) vars[k] = v;
    o["variants"] = std::move(vars);
  } else {
    o["variants"] = nullptr;
  }
  json::value value = f.value ? *f.value : json::value(nullptr);
  make_finite(value);
  o["value"] = std::move(value);
  return o;
}

json::value to_json(const Schema& schema) {
  json::object o;
  for (const auto& [name, f] : schema) o[name] = to_json(f);
  return o;
}

std::string camera_profile_segment(std::string_view value) {
  std::string_view s = trim_ws(value);
  while (!s.empty() && s.front() == '/') s.remove_prefix(1);
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return std::string(s);
}

std::string encode_path_segment(std::string_view segment) {
  // The character list holds RFC 3986's sub-delims plus ':' and '@'. '/' is not in it, and the
  // tests expect it as %2F.
  return percent_encode(segment, "!$&'()*+,;=:@");
}

}  // namespace vuzi::settings
