// The small answers a poll reads beside telemetry: identity, password state, SD lock.
#include "device/identity.hpp"
#include "fuzz_support.hpp"
#include "telemetry/poll.hpp"
#include "telemetry/status.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = vuzi::fuzz::text_of(data, size);
  (void)vuzi::device::hardware_key_from_body(text);
  (void)vuzi::telemetry::password_set_from_body(text);
  (void)vuzi::telemetry::lock_from_camstate(text);
  (void)vuzi::telemetry::lock_from_getlock(text);
  (void)vuzi::telemetry::build_tag(text);
  (void)vuzi::telemetry::build_date(text);
  return 0;
}
