#include "lib/map_origins.hpp"

#include <boost/url/parse.hpp>
#include <cstdlib>

#include "lib/service_url.hpp"

namespace vuzi::app {

// The two macros are expanded as the build defines them, and the aggregate order puts street
// first.
MapOrigins built_map_origins() { return {VUZI_MAP_STREET_ORIGIN, VUZI_MAP_SATELLITE_ORIGIN}; }

std::optional<std::string> checked_origin(std::string_view text) {
  auto parsed = boost::urls::parse_absolute_uri(text);
  if (!parsed) return std::nullopt;
  const auto& u = *parsed;
  const auto scheme = u.scheme_id();
  if (scheme != boost::urls::scheme::http && scheme != boost::urls::scheme::https) return std::nullopt;
  if (!u.has_authority() || u.encoded_host().empty() || u.has_userinfo() || u.has_query() || u.has_fragment())
    return std::nullopt;
  if (!u.encoded_path().empty() && u.encoded_path() != "/") return std::nullopt;
  std::string out = std::string(u.scheme()) + "://" + std::string(u.encoded_host_and_port());
  for (char& c : out) {
    // Percent-encoded or unusual host text never reaches the policy.
    if (c == '%' || c == ';' || c == ',' || c == '\'' || c == '"' || static_cast<unsigned char>(c) <= ' ') return std::nullopt;
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return out;
}

namespace {
std::string configured(const char* env_name, const std::optional<std::filesystem::path>& data_folder,
                       std::string_view member, std::string built) {
  // A variable set to an empty string counts as unset, and a set but unusable value falls through
  // to the settings file instead of failing.
  if (const char* env = std::getenv(env_name); env && *env)
    if (auto o = checked_origin(env)) return *o;
  if (auto text = settings_text(data_folder, member))
    if (auto o = checked_origin(*text)) return *o;
  return built;
}
}  // namespace

MapOrigins configured_map_origins(const std::optional<std::filesystem::path>& data_folder) {
  const auto built = built_map_origins();
  return {configured("VUZI_MAP_STREET_ORIGIN", data_folder, "map_street_origin", built.street),
          configured("VUZI_MAP_SATELLITE_ORIGIN", data_folder, "map_satellite_origin", built.satellite)};
}

std::string inject_map_origins(std::string html, const MapOrigins& origins) {
  // The satellite element is inserted first and the street one second, and the test expects
  // street's element to come first in the head.
  html = inject_meta(std::move(html), kSatelliteOriginMeta, origins.satellite);
  return inject_meta(std::move(html), kStreetOriginMeta, origins.street);
}

}  // namespace vuzi::app
