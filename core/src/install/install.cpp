#include "install/install.hpp"

#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include "common/text.hpp"
#include "device/service_url.hpp"

namespace vuzi::install {

namespace asio = boost::asio;
namespace json = boost::json;

std::vector<std::string> device_list_from_body(std::string_view body) {
  boost::system::error_code ec;
  auto v = json::parse(device::lossy_utf8(body), ec);
  if (ec || !v.is_array()) return {};
  std::vector<std::string> out;
  for (const auto& e : v.get_array()) {
    if (!e.is_string()) return {};
    if (e.get_string().size() >= kMinDeviceLength) out.emplace_back(e.get_string());
  }
  return out;
}

std::optional<std::string> default_device(const std::vector<std::string>& devices) {
  for (const auto& d : devices)
    if (d.starts_with("00:00:00:00:00:00")) return d;
  if (!devices.empty()) return devices.front();
  return std::nullopt;
}

std::optional<std::uint32_t> progress_percentage(std::string_view text) {
  const auto pct = text.rfind('%');
  if (pct == std::string_view::npos) return std::nullopt;
  std::size_t begin = pct;
  while (begin > 0 && text[begin - 1] >= '0' && text[begin - 1] <= '9') --begin;
  if (begin == pct) return std::nullopt;
  std::uint64_t n = 0;
  for (std::size_t i = begin; i < pct; ++i) {
    n = n * 10 + std::uint64_t(text[i] - '0');
    if (n > 0xFFFFFFFFull) return std::nullopt;  // does not fit in 32 bits
  }
  return std::uint32_t(n > 100 ? 100 : n);
}

json::value classify_progress(const std::optional<std::string>& body) {
  json::object o;
  if (!body) {
    o["stage"] = "unreachable";
    return o;
  }
  const std::string decoded = device::lossy_utf8(*body);
  const std::string text(trim_ws(decoded));
  if (text.empty()) {
    o["stage"] = "idle";
    return o;
  }
  const std::string lower = ascii_lower(text);
  auto has = [&lower](std::initializer_list<std::string_view> words) {
    for (auto w : words)
      if (lower.find(w) != std::string::npos) return true;
    return false;
  };
  auto pct = progress_percentage(text);
  if (has({"failure", "error", "failed"})) {
    o["stage"] = "failed";
    o["message"] = text;
  } else if (has({"success", "complete"})) {
    o["stage"] = "done";
  } else if (has({"restart", "reboot"})) {
    o["stage"] = "restarting";
  } else if (has({"install", "unzip", "decrypt"})) {
    o["stage"] = "installing";
  } else if (has({"download", "fetch"}) || pct) {
    o["stage"] = "downloading";
    o["pct"] = pct ? json::value(*pct) : json::value(nullptr);
  } else {
    o["stage"] = "other";
    o["line"] = text;
  }
  return o;
}

std::string start_path(std::string_view device) {
  // Encoded as one query value, so that a device text cannot add parameters or a fragment.
  return "/download/?device=" + percent_encode(device, ":@!$'()*,;/?");
}

asio::awaitable<std::vector<std::string>> fetch_devices(device::DeviceClient& client, std::string address) {
  auto url = device::service_url(address, device::kCorePort, "/devices");
  if (!url) co_return std::vector<std::string>{};
  std::optional<device::Millis> limit = kDevicesLimit;
  auto answer = co_await client.get(std::move(*url), limit);
  if (!answer) co_return std::vector<std::string>{};
  co_return device_list_from_body(answer->body);
}

asio::awaitable<Status> install_start(device::DeviceClient& client, std::string address, std::string device) {
  auto url = device::service_url(address, device::kCorePort, start_path(device));
  if (!url) co_return fail(url.error());
  std::optional<device::Millis> limit = kStartLimit;
  auto answer = co_await client.get(std::move(*url), limit);
  if (!answer) co_return fail(answer.error());
  co_return success();  // any answer: the drone works on its own from here
}

asio::awaitable<json::value> install_progress(device::DeviceClient& client, std::string address) {
  auto url = device::service_url(address, device::kCorePort, "/progress");
  std::optional<std::string> body;
  if (url) {
    auto answer = co_await client.get(std::move(*url));
    if (answer) body = std::move(answer->body);
  }
  co_return classify_progress(body);
}

}  // namespace vuzi::install
