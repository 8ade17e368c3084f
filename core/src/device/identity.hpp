#pragma once
// Drone identity: a host whose core service answers "/hkey" with 32 hex digits is a drone.
#include <boost/asio/awaitable.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "device/client.hpp"

namespace vuzi::device {

inline constexpr Millis kIdentityPause{150};

// The hardware key in an identity answer body: trimmed, exactly 32 hex digits -> lower case.
std::optional<std::string> hardware_key_from_body(std::string_view body);

// Up to two identity requests, the second 150 ms after the first failed.
boost::asio::awaitable<std::optional<std::string>> identify(DeviceClient& client, DeviceUrl hkey_url,
                                                             std::optional<Millis> limit);

}  // namespace vuzi::device
