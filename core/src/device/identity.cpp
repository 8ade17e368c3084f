#include "device/identity.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "common/text.hpp"
#include "device/address.hpp"

namespace vuzi::device {

namespace asio = boost::asio;

std::optional<std::string> hardware_key_from_body(std::string_view body) {
  body = trim_ascii(body);
  if (body.size() != 32) return std::nullopt;
  std::string key;
  for (char c : body) {
    if (c >= '0' && c <= '9') key.push_back(c);
    else if (c >= 'a' && c <= 'f') key.push_back(c);
    else if (c >= 'A' && c <= 'F') key.push_back(char(c - 'A' + 'a'));
    else return std::nullopt;
  }
  return key;
}

asio::awaitable<std::optional<std::string>> identify(DeviceClient& client, DeviceUrl hkey_url,
                                                      std::optional<Millis> limit) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt == 1) {
      asio::steady_timer pause(co_await asio::this_coro::executor, kIdentityPause);
      co_await pause.async_wait(asio::use_awaitable);
    }
    auto answer = co_await client.get(hkey_url, limit);
    if (answer)
      if (auto key = hardware_key_from_body(answer->body)) co_return key;
  }
  co_return std::nullopt;
}

asio::awaitable<Result<discovery::DroneSummary>> discover_drone(DeviceClient& client, std::string typed) {
  auto address = normalize_address(typed);
  if (!address) co_return fail(address.error());
  auto hkey_url = device_url(*address, kCorePort, "/hkey");
  if (!hkey_url) co_return fail(hkey_url.error());

  const auto start = std::chrono::steady_clock::now();
  auto key = co_await identify(client, std::move(*hkey_url), kDiscoverLimit);
  if (!key) co_return fail("no drone answered at " + *address + ":" + std::to_string(kCorePort));
  auto latency = std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - start);

  discovery::DroneSummary drone;
  drone.hkey = *key;
  drone.routes.push_back(discovery::Route{*address, std::uint64_t(latency.count()), true, "", "public"});
  drone.online = true;
  drone.last_seen_s = 0;
  co_return drone;
}

}  // namespace vuzi::device
