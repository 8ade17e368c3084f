/*
 * Turns one typed address into a drone summary. The address is normalized, and identify asks its
 * /hkey URL on the core port for a key. The time that call took becomes the latency of the
 * summary's single "public" route.
 */
#include "discovery/discover.hpp"

#include <chrono>

#include "device/address.hpp"
#include "device/identity.hpp"

namespace vuzi::discovery {

namespace asio = boost::asio;

asio::awaitable<Result<DroneSummary>> discover_drone(device::DeviceClient& client, std::string typed) {
  auto address = device::normalize_address(typed);
  if (!address) co_return fail(address.error());
  auto hkey_url = device::device_url(*address, device::kCorePort, "/hkey");
  if (!hkey_url) co_return fail(hkey_url.error());

  // The clock starts before identify, so the latency covers the whole call, including any repeated
  // attempt and pause inside it.
  const auto start = std::chrono::steady_clock::now();
  auto key = co_await device::identify(client, std::move(*hkey_url), kDiscoverLimit);
  // Every identify failure gives this one message, built from the normalized address and the core
  // port.
  if (!key) co_return fail("no drone answered at " + *address + ":" + std::to_string(device::kCorePort));
  auto latency = std::chrono::duration_cast<device::Millis>(std::chrono::steady_clock::now() - start);

  DroneSummary drone;
  drone.hkey = *key;
  drone.routes.push_back(Route{*address, std::uint64_t(latency.count()), true, "", "public"});
  drone.online = true;
  drone.last_seen_s = 0;
  co_return drone;
}

}  // namespace vuzi::discovery
