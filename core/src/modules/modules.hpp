#pragma once
// Which modules answer on a drone.
#include <boost/asio/awaitable.hpp>
#include <boost/json/fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "common/opener.hpp"
#include "device/client.hpp"

namespace vuzi::modules {

inline constexpr device::Millis kProbeLimit{1200};

struct ProbeAnswer {
  std::vector<std::string> ids;
  bool probed = false;
  bool operator==(const ProbeAnswer&) const = default;
};
boost::json::value to_json(const ProbeAnswer& p);

// The navigation module's "/api/state" answer names it when it is one JSON object with "status".
bool is_wendra_state(std::string_view body);

// Opens the module page of (address, port) in the browser; the URL has no path.
Result<std::string> open_module(BrowserOpener& opener, std::string_view address, long long port);

boost::asio::awaitable<ProbeAnswer> probe_modules(device::DeviceClient& client, std::vector<std::string> addresses);

}  // namespace vuzi::modules
