/*
 * Recognises a drone by its hardware key: a body is accepted only as exactly 32 hex digits, and
 * identify fetches it at most twice.
 */
#include "device/identity.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "common/text.hpp"

namespace vuzi::device {

namespace asio = boost::asio;

std::optional<std::string> hardware_key_from_body(std::string_view body) {
  body = trim_ascii(body);
  // Length is checked after trimming, so surrounding whitespace or a line end does not count.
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
    // Status is not checked; a failed request or a non-key body both fall through to the retry.
    if (answer)
      if (auto key = hardware_key_from_body(answer->body)) co_return key;
  }
  co_return std::nullopt;
}

}  // namespace vuzi::device
