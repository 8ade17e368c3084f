/*
 * Parses the update manifest and semantic versions. parse_manifest reads the JSON with repeated
 * members refused, requires a version string that parse_version accepts, takes optional notes and
 * pub_date, and copies the signature and url of one platform's entry. parse_version splits off
 * build metadata, then pre-release identifiers, then the three numeric parts; compare_versions
 * orders the results by major, minor, patch and then pre-release identifiers.
 */
#include "updater/manifest.hpp"

#include <boost/json/value.hpp>

#include <cctype>
#include <charconv>

#include "common/strict_json.hpp"

namespace vuzi::updater {
namespace json = boost::json;

namespace {

// Points into the parsed document, so the result is usable only while that document lives.
const json::string* text_member(const json::object& o, std::string_view key) {
  auto it = o.find(key);
  if (it == o.end() || !it->value().is_string()) return nullptr;
  return &it->value().get_string();
}

// Optional members may be missing or null; any other kind makes the manifest invalid.
bool optional_text(const json::object& o, std::string_view key, std::optional<std::string>& out) {
  auto it = o.find(key);
  if (it == o.end() || it->value().is_null()) return true;
  if (!it->value().is_string()) return false;
  out = std::string(it->value().get_string());
  return true;
}

// Digits only, with no leading zero except a lone 0; from_chars also refuses a sign and any value
// too large for unsigned long long, so "01" and "+1" give nothing.
std::optional<unsigned long long> numeric_part(std::string_view s) {
  if (s.empty() || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  unsigned long long v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

bool is_identifier(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-')) return false;
  return true;
}

bool all_digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
  // Only a lowercase v is stripped, so "V1.2.3" fails.
  if (!text.empty() && text[0] == 'v') text.remove_prefix(1);
  // Build metadata is cut off first, so a hyphen inside it, as in "1.2.3+b-1", is not taken as a
  // pre-release; it is checked but stored nowhere, so it plays no part in the order.
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    auto build = text.substr(plus + 1);
    for (size_t start = 0;;) {
      auto dot = build.find('.', start);
      if (!is_identifier(build.substr(start, dot - start))) return std::nullopt;
      if (dot == std::string_view::npos) break;
      start = dot + 1;
    }
    text = text.substr(0, plus);
  }
  Version v;
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    v.pre = std::string(text.substr(dash + 1));
    text = text.substr(0, dash);
    std::string_view pre = v.pre;
    for (size_t start = 0;;) {
      auto dot = pre.find('.', start);
      auto id = pre.substr(start, dot - start);
      // Numeric identifiers must also pass numeric_part, so "01" is refused, while "0a1" passes as
      // an ordinary alphanumeric identifier.
      if (!is_identifier(id) || (all_digits(id) && !numeric_part(id))) return std::nullopt;
      if (dot == std::string_view::npos) break;
      start = dot + 1;
    }
  }
  unsigned long long* parts[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    auto dot = text.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
    auto n = numeric_part(text.substr(0, dot));
    if (!n) return std::nullopt;
    *parts[i] = *n;
    text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  }
  return v;
}

int compare_versions(const Version& a, const Version& b) {
  auto cmp = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
  if (int c = cmp(a.major, b.major)) return c;
  if (int c = cmp(a.minor, b.minor)) return c;
  if (int c = cmp(a.patch, b.patch)) return c;
  // A pre-release sorts before its release.
  if (a.pre.empty() || b.pre.empty()) return a.pre.empty() == b.pre.empty() ? 0 : (a.pre.empty() ? 1 : -1);
  std::string_view x = a.pre, y = b.pre;
  while (true) {
    auto dx = x.find('.'), dy = y.find('.');
    auto ix = x.substr(0, dx), iy = y.substr(0, dy);
    const bool nx = all_digits(ix), ny = all_digits(iy);
    int c;
    if (nx && ny)
      c = ix.size() != iy.size() ? cmp(ix.size(), iy.size()) : cmp(ix.compare(iy), 0);
    else if (nx != ny)
      c = nx ? -1 : 1;  // numeric identifiers sort first
    else
      c = cmp(ix.compare(iy), 0);
    if (c) return c;
    const bool endx = dx == std::string_view::npos, endy = dy == std::string_view::npos;
    // When every shared identifier is equal, the shorter list sorts first, so "alpha" comes before
    // "alpha.1".
    if (endx || endy) return endx && endy ? 0 : (endx ? -1 : 1);
    x.remove_prefix(dx + 1);
    y.remove_prefix(dy + 1);
  }
}

Result<Release> parse_manifest(std::string_view body, std::string_view platform_key) {
  // A member named twice is refused at every depth: whichever one a reader kept, the
  // manifest would not say one thing.
  auto doc = parse_json_checked(body, kAllDepths);
  // Text that fails to parse and any top level that is not an object both give kInvalidManifest.
  if (!doc || !doc->is_object()) return fail(kInvalidManifest);
  const auto& o = doc->get_object();
  const auto* version = text_member(o, "version");
  if (!version || !parse_version(*version)) return fail(kInvalidManifest);
  Release r;
  // Kept as written, so a leading v stays in the stored text.
  r.version = std::string(*version);
  std::optional<std::string> notes;
  if (!optional_text(o, "notes", notes) || !optional_text(o, "pub_date", r.pub_date)) return fail(kInvalidManifest);
  r.notes = notes.value_or("");
  auto platforms = o.find("platforms");
  if (platforms == o.end() || !platforms->value().is_object()) return fail(kInvalidManifest);
  auto entry = platforms->value().get_object().find(platform_key);
  // Only the entry for platform_key is checked; the entries of other platforms may hold anything.
  if (entry == platforms->value().get_object().end() || !entry->value().is_object()) return fail(kInvalidManifest);
  const auto* signature = text_member(entry->value().get_object(), "signature");
  const auto* url = text_member(entry->value().get_object(), "url");
  if (!signature || signature->empty() || !url || url->empty()) return fail(kInvalidManifest);
  r.signature = std::string(*signature);
  r.url = std::string(*url);
  return r;
}

}  // namespace vuzi::updater
