#pragma once
// URL of one endpoint of a drone service: the base URL of the address and port, then the path.
#include <string>
#include <string_view>

#include "device/address.hpp"

namespace vuzi::device {

inline constexpr std::uint16_t kModuleServicePort = 8080;
inline constexpr std::uint16_t kNavigationPort = 8000;

// The address goes through the same host check as every other drone URL, so that no
// text passed as an address can reach a different path, port or host; the request is
// then made from the parts, never from the text.
inline Result<DeviceUrl> service_url(std::string_view address, std::uint16_t port, std::string_view path) {
  if (auto base = device_base_url(address, port); !base) return fail(base.error());
  return device_url(address, port, path.empty() ? "/" : path);
}

}  // namespace vuzi::device
