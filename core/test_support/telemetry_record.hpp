#pragma once
// A telemetry record for tests of what is written from one.
#include "telemetry/cpujson.hpp"

namespace vuzi::testing {

// Every number member of the telemetry record set to `v`, with a fix and a camera.
inline telemetry::CpuJson every_number(double v) {
  telemetry::CpuJson r;
  for (auto* m : {&r.cpu_temp, &r.cpu_usage, &r.fc_temperature, &r.free_space_gb, &r.free_memory_mb,
                  &r.battery_voltage, &r.battery_percent, &r.battery_current, &r.gps_lat, &r.gps_lon, &r.gps_alt,
                  &r.vis_lat, &r.vis_lon, &r.baro_height, &r.lidar_height, &r.climb_rate, &r.roll, &r.pitch, &r.yaw,
                  &r.camera_fov, &r.camera_fps, &r.camera_width, &r.camera_height})
    *m = v;
  r.gps_present = true;
  r.camera_valid = true;
  return r;
}

}  // namespace vuzi::testing
