#pragma once
// A drone's configuration: the settings file, the camera profile folded into it, the
// settings schema, the names that identify one drone and the configuration fingerprint.
#include <boost/json/value.hpp>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"

namespace vuzi::settings {

// Ordered by byte-wise comparison of the names.
using SettingsMap = std::map<std::string, std::string>;

inline constexpr std::string_view kCameraProfile = "camera.profile";

// Settings file text ("name=value" lines) -> map.
SettingsMap parse_settings_file(std::string_view text);
// Map -> settings file text, without the camera profile (it travels separately).
std::string settings_file_body(const SettingsMap& map);

// "/camstate" body -> its "camera" text, when present.
std::optional<std::string> camera_from_camstate(std::string_view body);

// Names that identify one drone and never travel to another.
bool is_held_back(std::string_view name);
struct Split {
  SettingsMap shareable;
  std::vector<std::string> held;
};
Split split_shareable(const SettingsMap& map);

// FNV-1a 64 over the shareable entries, as 16 lower-case hex digits.
std::string settings_fingerprint(const SettingsMap& map);

struct Field {
  std::optional<std::string> label, description, value_type, reference;
  std::optional<std::map<std::string, std::string>> variants;
  std::optional<boost::json::value> value;
};
using Schema = std::map<std::string, Field>;

// One field: an object of the six members or an array of exactly six elements.
Result<Field> read_field(const boost::json::value& v);
// "/localsettings" body -> schema, or the reader's error text.
Result<Schema> parse_schema(std::string_view body);

boost::json::value to_json(const SettingsMap& map);
boost::json::value to_json(const Field& f);
boost::json::value to_json(const Schema& schema);

// The camera profile as one path segment: trimmed, leading and trailing "/" removed,
// percent-encoded so that a "/" inside stays inside the segment.
std::string camera_profile_segment(std::string_view value);
std::string encode_path_segment(std::string_view segment);

}  // namespace vuzi::settings
