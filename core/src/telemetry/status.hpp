#pragma once
// The drone status record: the flat, unit-named view of one telemetry record that the
// page shows. Every derivation happens here so that the page only copies values.
#include <boost/json/fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "telemetry/cpujson.hpp"

namespace vuzi::telemetry {

struct Battery {
  std::optional<bool> pack_attached;
  std::optional<double> battery_pct, battery_v, current_a;
  bool operator==(const Battery&) const = default;
};
Battery battery_of(const CpuJson& r);

struct Position {
  std::optional<double> lat, lng;
  bool predicted = false;
  bool operator==(const Position&) const = default;
};
Position position_of(const CpuJson& r);

std::optional<double> altitude_of(const CpuJson& r);
bool camera_streaming_of(const CpuJson& r);

// Build tag and date from the drone's build text.
std::optional<std::string> build_tag(std::string_view build);
std::optional<std::string> build_date(std::string_view build);

// The "ok" poll outcome for a record (reporting) or for the empty answer "{}" (record absent).
boost::json::value status_outcome(const CpuJson* record, std::optional<bool> password_set);

}  // namespace vuzi::telemetry
