// The interface listing of the system's ifconfig.
#include "discovery/ifconfig.hpp"
#include "fuzz_support.hpp"

// Every interface name the parser extracts from arbitrary input is also passed to the medium
// classifier, which must not crash on it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto listing = vuzi::discovery::parse_interface_listing(vuzi::fuzz::text_of(data, size));
  for (const auto& [address, name] : listing.iface_of) (void)vuzi::discovery::medium_of_interface(name);
  return 0;
}
