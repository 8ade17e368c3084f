// Throughput of the strict telemetry reader against Boost.JSON's plain parse of the same
// bodies, measured in one run; prints the ratio (strict time / plain time).
#include <boost/json/parse.hpp>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "telemetry/cpujson.hpp"

namespace {

// Builds 64 bodies that share one shape and differ only in a few numbers (cpu_temp cycles 40.5 to
// 59.5, cpu_usage 0 to 63, battery_percent falls from 90, yaw is i*5), so every round reads the
// same fixed mix, nested arrays and objects included.
std::vector<std::string> bodies() {
  std::vector<std::string> out;
  for (int i = 0; i < 64; ++i) {
    std::string b = "{\"cpu_temp\":" + std::to_string(40 + i % 20) + ".5,\"cpu_usage\":" + std::to_string(i) +
                    ",\"fc_temperature\":39.5,\"free_space_gb\":21.4,\"free_memory_mb\":812,"
                    "\"battery_voltage\":16.1,\"battery_percent\":" + std::to_string(90 - i % 50) +
                    ",\"battery_current\":8.25,\"gps_present\":true,\"gps_lat\":47.3769" + std::to_string(i) +
                    ",\"gps_lon\":8.5417,\"gps_alt\":460.0,\"vis_lat\":47.37691,\"vis_lon\":8.54171,"
                    "\"baro_height\":41.2,\"lidar_height\":null,\"lidar_active\":false,\"climb_rate\":0.4,"
                    "\"roll\":1.2,\"pitch\":-0.8,\"yaw\":" + std::to_string(i * 5) +
                    ".25,\"flight_mode\":\"LOITER\",\"mavlink_live\":true,\"compass\":true,\"locked\":false,"
                    "\"camera_valid\":true,\"camera_id\":\"imx477\",\"camera_fov\":84.0,\"camera_fps\":30,"
                    "\"camera_width\":1280,\"camera_height\":720,\"errors\":[],\"warnings\":[\"gps weak\"],"
                    "\"notes\":[\"sim\",\"log rotated\"],\"build\":\"Sep 15 2025 12:34:56 [board-7]\","
                    "\"vendor\":{\"rev\":[1,2,3],\"extra\":null}}";
    out.push_back(std::move(b));
  }
  return out;
}

// Wall time in seconds of rounds passes, each calling f once per body; for example 3000 rounds
// over 64 bodies is 192000 calls.
template <class F>
double seconds_for(const std::vector<std::string>& in, int rounds, F f) {
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r)
    for (const auto& b : in) f(b);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 3000;
  const auto in = bodies();
  // Every result is added into sink, and part of sink is printed at the end, so each parse feeds
  // visible output.
  std::size_t sink = 0;
  auto strict = [&](const std::string& b) { sink += vuzi::telemetry::parse_cpujson(b).has_value(); };
  auto plain = [&](const std::string& b) {
    boost::system::error_code ec;
    sink += boost::json::parse(b, ec).is_object();
  };
  // A tenth of the rounds plus one, so at least one warm-up pass runs even below 10 rounds; these
  // times are discarded.
  seconds_for(in, rounds / 10 + 1, strict);  // warm-up
  seconds_for(in, rounds / 10 + 1, plain);
  double s = 0, p = 0;
  for (int i = 0; i < 3; ++i) {  // interleaved, so that a busy machine hurts both alike
    s += seconds_for(in, rounds, strict);
    p += seconds_for(in, rounds, plain);
  }
  // Bodies read per reader across the three interleaved runs: 3 × 3000 × 64 = 576000 at the
  // default, divided by each summed time for bodies per second.
  const double n = 3.0 * rounds * double(in.size());
  std::printf("strict telemetry reader: %.0f bodies/s\n", n / s);
  std::printf("boost::json::parse:      %.0f bodies/s\n", n / p);
  std::printf("ratio strict/plain time: %.2f (lower is faster; %zu)\n", s / p, sink % 10);
  return 0;
}
