// The strict JSON reader every duplicate-refusing reader is built on; the first byte picks
// the depths at which member names must be distinct.
#include "common/strict_json.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const vuzi::DepthSet depths = data[0] & 1 ? vuzi::kAllDepths : vuzi::depth_bit(data[0] % 40);
  auto v = vuzi::parse_json_checked(vuzi::fuzz::text_of(data + 1, size - 1), depths);
  if (v) vuzi::fuzz::expect_json(*v);
  return 0;
}
