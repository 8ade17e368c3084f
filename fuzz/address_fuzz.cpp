// The device address normaliser and the URL splitter: anything typed or stored.
#include "device/address.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = vuzi::fuzz::text_of(data, size);
  auto normal = vuzi::device::normalize_address(text);
  if (normal) {
    // A normalised address is a fixed point and builds a device URL.
    auto again = vuzi::device::normalize_address(*normal);
    if (!again || *again != *normal) std::abort();
    if (!vuzi::device::device_url(*normal, 5050, "/hkey")) std::abort();
  }
  (void)vuzi::device::split_device_url(text);
  (void)vuzi::device::parse_url_host(text);
  (void)vuzi::device::canonical_ipv6(text);
  return 0;
}
