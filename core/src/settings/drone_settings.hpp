#pragma once
// Reading, writing and copying a drone's settings over its module service.
#include <boost/asio/awaitable.hpp>
#include <boost/json/fwd.hpp>
#include <string>
#include <vector>

#include "device/client.hpp"
#include "settings/settings.hpp"

namespace vuzi::settings {

// The settings file with the camera profile folded in, or the failure text
// ("needs password" when the module service is locked for this workstation).
boost::asio::awaitable<Result<SettingsMap>> fetch_settings(device::DeviceClient& client, std::string address);

// {"values", "schema", "fingerprint"}
boost::asio::awaitable<Result<boost::json::value>> read_settings(device::DeviceClient& client, std::string address);
// {"fingerprint", "values"}
boost::asio::awaitable<Result<boost::json::value>> read_setting_values(device::DeviceClient& client,
                                                                       std::string address);

// Lays the shareable input over the drone's current settings and writes them back.
boost::asio::awaitable<Status> write_drone_settings(device::DeviceClient& client, std::string address,
                                                    SettingsMap values);

struct CopyOutcome {
  std::string address;
  bool ok = false;
  std::string error;
};
struct CopyResult {
  std::vector<CopyOutcome> results;
  std::size_t copied = 0;
  std::vector<std::string> held;
};
boost::json::value to_json(const CopyResult& r);

boost::asio::awaitable<Result<CopyResult>> copy_settings(device::DeviceClient& client, std::string from,
                                                         std::vector<std::string> to);

}  // namespace vuzi::settings
