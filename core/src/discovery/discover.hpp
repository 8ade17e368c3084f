#pragma once
// The discover_drone command: one typed address asked who it is.
#include <boost/asio/awaitable.hpp>
#include <string>

#include "common/result.hpp"
#include "device/client.hpp"
#include "discovery/records.hpp"

namespace vuzi::discovery {

inline constexpr device::Millis kDiscoverLimit{10000};

// Typed address -> one drone summary (its one route "public", latency measured), or the
// message for the user.
boost::asio::awaitable<Result<DroneSummary>> discover_drone(device::DeviceClient& client, std::string typed);

}  // namespace vuzi::discovery
