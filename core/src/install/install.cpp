/*
 * Builds the core-service requests that install a software pack and provision a drone, and reads
 * their answers. Pure helpers turn an answer body into a value: the device list, a percentage, a
 * progress record or a provision outcome. Each coroutine builds one URL, sends one request through
 * the DeviceClient and hands the body to one of those helpers. Calls share no state, although
 * install_start normally receives a device text chosen with fetch_devices and default_device. A
 * URL or transport failure becomes an empty list, an "unreachable" stage or a Failed outcome.
 */
#include "install/install.hpp"

#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <boost/json/serialize.hpp>

#include "common/md5.hpp"
#include "common/text.hpp"
#include "device/service_url.hpp"

namespace vuzi::install {

namespace asio = boost::asio;
namespace json = boost::json;

std::vector<std::string> device_list_from_body(std::string_view body) {
  boost::system::error_code ec;
  // The error-code overload of parse does not throw, so a malformed body, such as text after the
  // closing bracket, only sets ec and yields an empty list.
  auto v = json::parse(device::lossy_utf8(body), ec);
  if (ec || !v.is_array()) return {};
  std::vector<std::string> out;
  for (const auto& e : v.get_array()) {
    // A single element that is not a string rejects the whole body, not just that element; strings
    // that are too short are dropped one at a time.
    if (!e.is_string()) return {};
    if (e.get_string().size() >= kMinDeviceLength) out.emplace_back(e.get_string());
  }
  return out;
}

// The first entry that begins with "00:00:00:00:00:00" wins even when it carries a suffix such as
// "/eth1". Otherwise the first entry is chosen, and an empty list gives nothing.
std::optional<std::string> default_device(const std::vector<std::string>& devices) {
  for (const auto& d : devices)
    if (d.starts_with("00:00:00:00:00:00")) return d;
  if (!devices.empty()) return devices.front();
  return std::nullopt;
}

// Only the digits directly before the last '%' count. For example, "12% then %" ends in " %", so
// it has no digits and gives nothing, and "x 99 %" gives nothing for the same reason.
std::optional<std::uint32_t> progress_percentage(std::string_view text) {
  const auto pct = text.rfind('%');
  if (pct == std::string_view::npos) return std::nullopt;
  std::size_t begin = pct;
  while (begin > 0 && text[begin - 1] >= '0' && text[begin - 1] <= '9') --begin;
  if (begin == pct) return std::nullopt;
  std::uint64_t n = 0;
  for (std::size_t i = begin; i < pct; ++i) {
    n = n * 10 + std::uint64_t(text[i] - '0');
    // The check runs after every digit, so the 64-bit n cannot overflow first. "4294967295%" fits
    // and is then capped to 100, while "4294967296%" gives nothing.
    if (n > 0xFFFFFFFFull) return std::nullopt;  // does not fit in 32 bits
  }
  return std::uint32_t(n > 100 ? 100 : n);
}

// The order of the checks settles lines that hold several words: failure words beat success,
// success beats restart, restart beats install, and install beats download or a bare percentage.
// For example, "reboot after install" is restarting, and "unzip 40%" is installing with no pct
// field.
json::value classify_progress(const std::optional<std::string>& body) {
  json::object o;
  if (!body) {
    o["stage"] = "unreachable";
    return o;
  }
  const std::string decoded = device::lossy_utf8(*body);
  // Whitespace is trimmed before the empty check, so " \r\n " reads as idle, and a failure message
  // is reported without its surrounding spaces.
  const std::string text(trim_ws(decoded));
  if (text.empty()) {
    o["stage"] = "idle";
    return o;
  }
  // Words are matched on a lowercased copy so that "Download FAILED" counts as failed, while
  // message and line keep the original case.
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

// With the test's input, ':' stays as it is while space, '&', '=' and '#' are percent-encoded:
// "aa:bb cc&x=1#f" becomes "aa:bb%20cc%26x%3D1%23f".
std::string start_path(std::string_view device) {
  // Encoded as one query value, so that a device text cannot add parameters or a fragment.
  return "/download/?device=" + percent_encode(device, ":@!$'()*,;/?");
}

// A bad URL, a transport error and an unusable body all give the same empty list, so callers
// cannot tell these cases apart.
asio::awaitable<std::vector<std::string>> fetch_devices(device::DeviceClient& client, std::string address) {
  auto url = device::service_url(address, device::kCorePort, "/devices");
  if (!url) co_return std::vector<std::string>{};
  std::optional<device::Millis> limit = kDevicesLimit;
  auto answer = co_await client.get(std::move(*url), limit);
  if (!answer) co_return std::vector<std::string>{};
  co_return device_list_from_body(answer->body);
}

// Only a URL or transport error fails. The HTTP status is not looked at, so even a 404 answer is a
// success.
asio::awaitable<Status> install_start(device::DeviceClient& client, std::string address, std::string device) {
  auto url = device::service_url(address, device::kCorePort, start_path(device));
  if (!url) co_return fail(url.error());
  std::optional<device::Millis> limit = kStartLimit;
  auto answer = co_await client.get(std::move(*url), limit);
  if (!answer) co_return fail(answer.error());
  co_return success();  // any answer: the drone works on its own from here
}

// No limit is passed here. The status is ignored too, so a 500 whose body reads "downloading 3%"
// still classifies as downloading.
asio::awaitable<json::value> install_progress(device::DeviceClient& client, std::string address) {
  auto url = device::service_url(address, device::kCorePort, "/progress");
  std::optional<std::string> body;
  if (url) {
    auto answer = co_await client.get(std::move(*url));
    if (answer) body = std::move(answer->body);
  }
  co_return classify_progress(body);
}

// The handover is written as null when absent, and detail appears only for Failed, so each kind
// has a fixed set of keys.
json::value to_json(const ProvisionOutcome& o) {
  json::object out;
  switch (o.kind) {
    case ProvisionOutcome::Kind::Done:
      out["kind"] = "done";
      out["proof"] = o.proof;
      out["handover"] = o.handover ? json::value(json::string(*o.handover)) : json::value(nullptr);
      break;
    case ProvisionOutcome::Kind::NeedsPassword:
      out["kind"] = "needs_password";
      break;
    case ProvisionOutcome::Kind::Failed:
      out["kind"] = "failed";
      out["detail"] = o.detail;
      break;
  }
  return out;
}

// The password key is left out only when no password is given; an empty password still sends its
// digest.
std::string provision_body(const std::string& credential, const std::string& nonce,
                           const std::optional<std::string>& password) {
  json::object o;
  o["credential"] = credential;
  o["nonce"] = nonce;
  // Only the digest travels, as with every password operation.
  if (password) o["password"] = md5_hex(*password);
  return json::serialize(o);
}

namespace {

// Accepts exactly 64 lowercase hex characters. A missing key (null pointer), a non-string value or
// any uppercase letter fails.
bool is_mac(const json::value* v) {
  if (!v || !v->is_string() || v->get_string().size() != 64) return false;
  for (char c : v->get_string())
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

// Statuses are checked before the body: 401 or 403 needs a password without reading the body, 404
// has its own message, and any other non-2xx status becomes its status text. Only a 2xx body is
// parsed.
ProvisionOutcome provision_outcome(unsigned status, std::string_view body) {
  ProvisionOutcome out;
  if (status == 401 || status == 403) {
    out.kind = ProvisionOutcome::Kind::NeedsPassword;
    return out;
  }
  out.kind = ProvisionOutcome::Kind::Failed;
  if (status == 404) {
    out.detail = "this drone cannot be claimed: it has no provisioning service";
    return out;
  }
  if (status < 200 || status > 299) {
    out.detail = device::status_text(status);
    return out;
  }
  boost::system::error_code ec;
  auto v = json::parse(device::lossy_utf8(body), ec);
  const json::object* o = !ec && v.is_object() ? &v.get_object() : nullptr;
  const json::value* handover = o ? o->if_contains("handover") : nullptr;
  // The handover may be missing or null. When it is present and not null it must have the same
  // form as proof, and a bad handover fails the whole answer.
  if (!o || !is_mac(o->if_contains("proof")) || (handover && !handover->is_null() && !is_mac(handover))) {
    out.detail = "the drone answered no proof";
    return out;
  }
  out.kind = ProvisionOutcome::Kind::Done;
  // at and get_string cannot throw here, because is_mac already found a string under "proof".
  out.proof = std::string(o->at("proof").get_string());
  if (handover && !handover->is_null()) out.handover = std::string(handover->get_string());
  return out;
}

// Sent as a POST with a body, unlike the other requests. A URL error or transport error becomes
// Failed with its text, and any HTTP answer goes to provision_outcome.
asio::awaitable<ProvisionOutcome> provision_drone(device::DeviceClient& client, std::string address,
                                                  std::string credential, std::string nonce,
                                                  std::optional<std::string> password) {
  ProvisionOutcome failed;
  failed.kind = ProvisionOutcome::Kind::Failed;
  auto url = device::service_url(address, device::kCorePort, "/provision");
  if (!url) {
    failed.detail = url.error();
    co_return failed;
  }
  device::HttpRequest req(device::Method::Post, std::move(*url), kProvisionLimit,
                          provision_body(credential, nonce, password));
  auto answer = co_await client.send(std::move(req));
  if (!answer) {
    failed.detail = answer.error();
    co_return failed;
  }
  co_return provision_outcome(answer->status, answer->body);
}

}  // namespace vuzi::install
