#pragma once
// The drone's telemetry record, as "/cpujson" on the module service serves it.
// Strict reading: one wrong kind anywhere makes the whole answer unusable.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/deadline.hpp"

namespace vuzi::telemetry {

struct CpuJson {
  std::optional<double> cpu_temp, cpu_usage, fc_temperature, free_space_gb, free_memory_mb;
  std::optional<double> battery_voltage, battery_percent, battery_current;
  std::optional<bool> gps_present;
  std::optional<double> gps_lat, gps_lon, gps_alt, vis_lat, vis_lon;
  std::optional<double> baro_height, lidar_height;
  std::optional<bool> lidar_active;
  std::optional<double> climb_rate, roll, pitch, yaw;
  std::optional<std::string> flight_mode;
  std::optional<bool> mavlink_live, compass, locked, camera_valid;
  std::optional<std::string> camera_id;
  std::optional<double> camera_fov, camera_fps, camera_width, camera_height;
  std::vector<std::string> errors, warnings, notes;
  std::optional<std::string> build;
};

// Text (already UTF-8 clean) -> record; nothing when the answer is unusable or when the
// deadline passes while reading it.
std::optional<CpuJson> parse_cpujson(std::string_view text, Deadline deadline = kNoDeadline);

}  // namespace vuzi::telemetry
