// Reading one JSON object with many distinct member names, as a hostile drone may answer:
// the strict reader and the telemetry reader against Boost.JSON's plain parse of the same
// text, at 20k to 320k members, measured in one run. Prints the time per member of each and
// how it grows against the smallest size (1.0 means linear in the member count).
#include <boost/json/parse.hpp>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "common/strict_json.hpp"
#include "telemetry/cpujson.hpp"

namespace {

std::string wide_object(std::size_t members) {
  std::string s = "{";
  for (std::size_t i = 0; i < members; ++i) {
    if (i) s += ',';
    s += "\"member_" + std::to_string(i) + "\":" + std::to_string(i % 100);
  }
  s += '}';
  return s;
}

// The best of three runs, in seconds: the least disturbed by whatever else the machine does.
template <class F>
double best_of_three(F f) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main() {
  const std::vector<std::size_t> sizes{20000, 40000, 80000, 160000, 320000};
  std::size_t sink = 0;
  double base_strict = 0, base_telemetry = 0, base_plain = 0;
  std::printf("%9s %9s | %-22s | %-22s | %-14s\n", "members", "bytes", "strict reader ns/m (x)", "telemetry ns/m (x)",
              "plain ns/m (x)");
  for (std::size_t n : sizes) {
    const std::string text = wide_object(n);
    const double strict = best_of_three([&] { sink += vuzi::parse_json_checked(text, vuzi::kAllDepths).ok(); });
    const double telemetry = best_of_three([&] { sink += vuzi::telemetry::parse_cpujson(text).has_value(); });
    const double plain = best_of_three([&] {
      boost::system::error_code ec;
      sink += boost::json::parse(text, ec).is_object();
    });
    const double per = 1e9 / double(n);
    if (n == sizes.front()) {
      base_strict = strict * per;
      base_telemetry = telemetry * per;
      base_plain = plain * per;
    }
    std::printf("%9zu %9zu | %10.1f (%5.2f)       | %10.1f (%5.2f)       | %6.1f (%5.2f)\n", n, text.size(),
                strict * per, strict * per / base_strict, telemetry * per, telemetry * per / base_telemetry,
                plain * per, plain * per / base_plain);
  }
  std::printf("(x): time per member against %zu members; linear reading stays near 1 (%zu)\n", sizes.front(),
              sink % 2);
  return 0;
}
