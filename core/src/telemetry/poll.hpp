#pragma once
// The status poll of one drone and the SD-card lock state.
#include <boost/asio/awaitable.hpp>
#include <boost/json/fwd.hpp>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "device/client.hpp"

namespace vuzi::telemetry {

inline constexpr device::Millis kPollLimit{4000};
inline constexpr device::Millis kLockReadLimit{4000};

// "/localrev" body -> whether a management password is set; nothing for an unusable body.
std::optional<bool> password_set_from_body(std::string_view body);

// The poll outcome for the addresses of one drone, tried in order.
boost::asio::awaitable<boost::json::value> poll_drone(device::DeviceClient& client, std::vector<std::string> addresses);

// "/camstate" body -> the SD-card lock flag, or nothing.
std::optional<bool> lock_from_camstate(std::string_view body);
// "/getlock" body -> "1" locked, "0" unlocked, anything else nothing.
std::optional<bool> lock_from_getlock(std::string_view body);

boost::asio::awaitable<std::optional<bool>> sd_locked(device::DeviceClient& client, std::string address);

struct WaitTiming {
  std::chrono::steady_clock::duration deadline = std::chrono::seconds(90);
  std::chrono::steady_clock::duration pause = std::chrono::seconds(2);
  int steady_reads = 3;
};
// Succeeds once the drone reports `expected` on enough reads in a row; fails with the
// user message when the deadline passes first.
boost::asio::awaitable<Status> wait_sd_locked(device::DeviceClient& client, std::string address, bool expected,
                                              WaitTiming timing = {});

}  // namespace vuzi::telemetry
