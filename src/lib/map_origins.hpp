#pragma once
// The two tile services of the map view (street map and satellite imagery). Their origins
// are settings: the page is told them as <meta name="vuzi-map-street-origin"> and
// <meta name="vuzi-map-satellite-origin">, and the window's content-security policy lets
// the page reach exactly them.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vuzi::app {

struct MapOrigins {
  std::string street;
  std::string satellite;
  bool operator==(const MapOrigins&) const = default;
};

inline constexpr const char* kStreetOriginMeta = "vuzi-map-street-origin";
inline constexpr const char* kSatelliteOriginMeta = "vuzi-map-satellite-origin";

// The origins this program was built with.
MapOrigins built_map_origins();

// "scheme://host[:port]" (scheme and host in lower case) of an http or https URL with a host
// and nothing after it but an optional "/"; nothing for anything else, so that the value
// is safe as a source of the content-security policy.
std::optional<std::string> checked_origin(std::string_view text);

// For each service: VUZI_MAP_STREET_ORIGIN / VUZI_MAP_SATELLITE_ORIGIN when set, else
// `map_street_origin` / `map_satellite_origin` of the data folder's settings file, else the
// build's. A value that is not a usable origin counts as none.
MapOrigins configured_map_origins(const std::optional<std::filesystem::path>& data_folder);

// The page with both origins handed to it as meta elements in its <head>.
std::string inject_map_origins(std::string html, const MapOrigins& origins);

}  // namespace vuzi::app
