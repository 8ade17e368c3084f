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

namespace {

// What the telemetry request of one address gave.
struct TelemetryRead {
  enum class Kind { NoAnswer, Page, Empty, Record } kind = Kind::NoAnswer;
  std::optional<CpuJson> record;
};

// Fetches the telemetry and reads it as soon as its body is in, while the password-set
// check may still be waiting: a slow check must not eat the time the reading is given.
asio::awaitable<TelemetryRead> read_telemetry(device::DeviceClient& client, device::DeviceUrl url) {
  std::optional<device::Millis> limit = kPollLimit;
  auto answer = co_await client.get(std::move(url), limit);
  TelemetryRead out;
  if (!answer) co_return out;
  // Reading a large body gets as long as fetching it may take, counted from its arrival.
  const Deadline deadline = std::chrono::steady_clock::now() + kPollLimit;
  const std::string text = device::lossy_utf8(answer->body);
  const std::string_view body = trim_ws(text);
  if (!body.empty() && body.front() == '<') {
    out.kind = TelemetryRead::Kind::Page;
  } else if (body == "{}") {
    out.kind = TelemetryRead::Kind::Empty;
  } else if ((out.record = parse_cpujson(body, deadline))) {
    out.kind = TelemetryRead::Kind::Record;
  }
  co_return out;
}

// A failed check never stops the poll, not even when this computer has no room for its
// answer: the telemetry that did arrive is reported, with the password state unknown.
asio::awaitable<std::optional<bool>> read_password_set(device::DeviceClient& client, device::DeviceUrl url) {
  std::optional<device::Millis> limit = kPollLimit;
  device::HttpResult answer = fail("no answer");
  try {
    answer = co_await client.get(std::move(url), limit);
  } catch (const device::LocalExhaustion& e) {
    device::log_once(e);
  }
  if (!answer) co_return std::nullopt;
  co_return password_set_from_body(answer->body);
}

}  // namespace

asio::awaitable<json::value> poll_drone(device::DeviceClient& client, std::vector<std::string> addresses) {
  for (const auto& address : addresses) {
    auto telemetry_url = device::service_url(address, device::kModuleServicePort, "/cpujson");
    auto localrev_url = device::service_url(address, device::kModuleServicePort, "/localrev");
    if (!telemetry_url || !localrev_url) continue;  // not a usable address: nothing answers there
    auto telemetry_call = read_telemetry(client, std::move(*telemetry_url));
    auto localrev_call = read_password_set(client, std::move(*localrev_url));
    // Combined into a named awaitable first: GCC 12 mishandles temporaries inside co_await.
    auto both = std::move(telemetry_call) && std::move(localrev_call);
    auto [telemetry, password_set] = co_await std::move(both);

    switch (telemetry.kind) {
      case TelemetryRead::Kind::NoAnswer: continue;
      case TelemetryRead::Kind::Page: co_return outcome("needs_password");
      case TelemetryRead::Kind::Empty: co_return status_outcome(nullptr, password_set);
      case TelemetryRead::Kind::Record: co_return status_outcome(&*telemetry.record, password_set);
    }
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
