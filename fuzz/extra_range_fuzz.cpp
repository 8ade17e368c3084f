// Extra ranges the operator types for discovery ("10.1.2.0/24", "10.1.2.3-40").
#include "discovery/network.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto range = vuzi::discovery::parse_extra_range(vuzi::fuzz::text_of(data, size));
  if (range) {
    // Whatever range is accepted stays one that can be swept host by host.
    const std::size_t n = vuzi::discovery::host_count(*range);
    if (n > 0) (void)vuzi::discovery::host_at(*range, n - 1);
  }
  return 0;
}
