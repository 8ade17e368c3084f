#pragma once
// Drone identity: a host whose core service answers "/hkey" with 32 hex digits is a drone.
#include <boost/asio/awaitable.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "device/client.hpp"
#include "discovery/records.hpp"

namespace vuzi::device {

inline constexpr Millis kIdentityPause{150};
inline constexpr Millis kDiscoverLimit{10000};

// The hardware key in an identity answer body: trimmed, exactly 32 hex digits -> lower case.
std::optional<std::string> hardware_key_from_body(std::string_view body);

// Up to two identity requests, the second 150 ms after the first failed.
boost::asio::awaitable<std::optional<std::string>> identify(DeviceClient& client, DeviceUrl hkey_url,
                                                             std::optional<Millis> limit);

// The discover_drone command: typed address -> one drone summary, or the user message.
boost::asio::awaitable<Result<discovery::DroneSummary>> discover_drone(DeviceClient& client,
                                                                        std::string typed);

}  // namespace vuzi::device
