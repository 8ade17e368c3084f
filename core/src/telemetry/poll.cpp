#include "telemetry/poll.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include "common/text.hpp"
#include "device/service_url.hpp"
#include "telemetry/cpujson.hpp"
#include "telemetry/status.hpp"

namespace vuzi::telemetry {

namespace asio = boost::asio;
namespace json = boost::json;
using namespace asio::experimental::awaitable_operators;

namespace {

json::value outcome(std::string_view kind) {
  json::object o;
  o["kind"] = kind;
  return o;
}

std::optional<json::value> parse_json(std::string_view text) {
  boost::system::error_code ec;
  auto v = json::parse(text, ec);
  if (ec) return std::nullopt;
  return v;
}

}  // namespace

std::optional<bool> password_set_from_body(std::string_view body) {
  auto v = parse_json(device::lossy_utf8(body));
  if (!v) return std::nullopt;
  const auto* o = v->if_object();
  if (!o) return false;
  auto m = o->find("manage");
  if (m == o->end() || !m->value().is_object()) return false;
  const auto& manage = m->value().get_object();
  auto h = manage.find("hash");
  return h != manage.end() && h->value().is_string() && !h->value().get_string().empty();
}

asio::awaitable<json::value> poll_drone(device::DeviceClient& client, std::vector<std::string> addresses) {
  for (const auto& address : addresses) {
    auto telemetry_url = device::service_url(address, device::kModuleServicePort, "/cpujson");
    auto localrev_url = device::service_url(address, device::kModuleServicePort, "/localrev");
    if (!telemetry_url || !localrev_url) continue;  // not a usable address: nothing answers there
    // Reading the answer counts against the same limit as fetching it.
    const Deadline deadline = std::chrono::steady_clock::now() + kPollLimit;
    std::optional<device::Millis> limit = kPollLimit;
    auto telemetry_call = client.get(std::move(*telemetry_url), limit);
    auto localrev_call = client.get(std::move(*localrev_url), limit);
    // Combined into a named awaitable first: GCC 12 mishandles temporaries inside co_await.
    auto both = std::move(telemetry_call) && std::move(localrev_call);
    auto [telemetry, localrev] = co_await std::move(both);

    std::optional<bool> password_set;
    if (localrev) password_set = password_set_from_body(localrev->body);
    if (!telemetry) continue;
    const std::string text = device::lossy_utf8(telemetry->body);
    const std::string_view body = trim_ws(text);
    if (!body.empty() && body.front() == '<') co_return outcome("needs_password");
    if (body == "{}") co_return status_outcome(nullptr, password_set);
    auto record = parse_cpujson(body, deadline);
    if (!record) continue;
    co_return status_outcome(&*record, password_set);
  }
  co_return outcome("unreachable");
}

std::optional<bool> lock_from_camstate(std::string_view body) {
  auto v = parse_json(device::lossy_utf8(body));
  if (!v || !v->is_object()) return std::nullopt;
  auto it = v->get_object().find("locked");
  if (it == v->get_object().end() || !it->value().is_bool()) return std::nullopt;
  return it->value().get_bool();
}

std::optional<bool> lock_from_getlock(std::string_view body) {
  const std::string text = device::lossy_utf8(body);
  auto t = trim_ws(text);
  if (t == "1") return true;
  if (t == "0") return false;
  return std::nullopt;
}

namespace {

// One source of the lock state: the body at `path` on `port`, read by `parse`.
asio::awaitable<std::optional<bool>> read_lock(device::DeviceClient& client, std::string address, std::uint16_t port,
                                               const char* path, std::optional<bool> (*parse)(std::string_view)) {
  auto url = device::service_url(address, port, path);
  if (!url) co_return std::nullopt;
  std::optional<device::Millis> limit = kLockReadLimit;
  auto answer = co_await client.get(std::move(*url), limit);
  if (!answer) co_return std::nullopt;
  co_return parse(answer->body);
}

asio::awaitable<std::optional<bool>> read_camstate_lock(device::DeviceClient& client, const std::string& address) {
  return read_lock(client, address, device::kModuleServicePort, "/camstate", lock_from_camstate);
}

}  // namespace

asio::awaitable<std::optional<bool>> sd_locked(device::DeviceClient& client, std::string address) {
  if (auto state = co_await read_camstate_lock(client, address)) co_return state;
  auto getlock = read_lock(client, address, device::kCorePort, "/getlock", lock_from_getlock);
  co_return co_await std::move(getlock);
}

asio::awaitable<Status> wait_sd_locked(device::DeviceClient& client, std::string address, bool expected,
                                       WaitTiming timing) {
  // An address no URL can be made of would only ever read "nothing" until the deadline.
  if (auto url = device::service_url(address, device::kModuleServicePort, ""); !url) co_return fail(url.error());
  const auto deadline = std::chrono::steady_clock::now() + timing.deadline;
  int steady = 0;
  asio::steady_timer pause(co_await asio::this_coro::executor);
  for (;;) {
    if (std::chrono::steady_clock::now() >= deadline)
      co_return fail(std::string("SD card still reports ") + (expected ? "unlocked" : "locked") + " after reboot");
    auto state = co_await read_camstate_lock(client, address);
    if (state == expected) {
      if (++steady >= timing.steady_reads) co_return success();
    } else {
      steady = 0;
    }
    pause.expires_after(timing.pause);
    co_await pause.async_wait(asio::use_awaitable);
  }
}

}  // namespace vuzi::telemetry
