// A drone's telemetry answer ("/cpujson") and the status record made of it.
#include "device/client.hpp"
#include "fuzz_support.hpp"
#include "telemetry/cpujson.hpp"
#include "telemetry/status.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto raw = vuzi::fuzz::text_of(data, size);
  (void)vuzi::telemetry::parse_cpujson(raw);
  // A poll reads the answer decoded as UTF-8; what it writes of it is JSON.
  auto record = vuzi::telemetry::parse_cpujson(vuzi::device::lossy_utf8(raw));
  if (record) {
    vuzi::fuzz::expect_json(vuzi::telemetry::status_outcome(&*record, true));
    vuzi::fuzz::expect_json(vuzi::telemetry::status_outcome(&*record, std::nullopt));
  }
  return 0;
}
