// The public access record ("/pubaddr/status").
#include "fuzz_support.hpp"
#include "ops/ops.hpp"

// Whatever the body, the public status parsed from it must serialise to JSON that parses back.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vuzi::fuzz::expect_json(vuzi::ops::to_json(vuzi::ops::pub_status_from_body(vuzi::fuzz::text_of(data, size))));
  return 0;
}
