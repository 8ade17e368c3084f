/*
 * Finds which modules answer on a drone and opens a module page in the browser. probe_modules
 * tries the addresses in order, sending three GETs at once for each one: the module service, the
 * navigation service and the core service's ping. The three are joined with Asio's && operator,
 * and the probe stops at the first address where anything answered. is_wendra_state decides
 * whether the navigation answer counts, and to_json shapes the probe result for the caller.
 */
#include "modules/modules.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include "device/service_url.hpp"

namespace vuzi::modules {

namespace asio = boost::asio;
namespace json = boost::json;
using namespace asio::experimental::awaitable_operators;

json::value to_json(const ProbeAnswer& p) {
  json::object o;
  json::array ids;
  for (const auto& id : p.ids) ids.emplace_back(json::string(id));
  o["ids"] = std::move(ids);
  o["probed"] = p.probed;
  return o;
}

bool is_wendra_state(std::string_view body) {
  boost::system::error_code ec;
  auto v = json::parse(body, ec);
  return !ec && v.is_object() && v.get_object().contains("status");
}

// Any HTTP answer counts for corvel, whatever its status (a 404 counts), while wendra needs a
// state object. The core ping only marks the drone as present: it sets probed without adding an
// id. An address whose URLs cannot be built is skipped, and when no address answers, probed stays
// false.
asio::awaitable<ProbeAnswer> probe_modules(device::DeviceClient& client, std::vector<std::string> addresses) {
  for (const auto& address : addresses) {
    auto corvel_url = device::service_url(address, device::kModuleServicePort, "/cpujson");
    auto wendra_url = device::service_url(address, device::kNavigationPort, "/api/state");
    auto core_url = device::service_url(address, device::kCorePort, "/ping");
    if (!corvel_url || !wendra_url || !core_url) continue;
    std::optional<device::Millis> limit = kProbeLimit;
    auto corvel_call = client.get(std::move(*corvel_url), limit);
    auto wendra_call = client.get(std::move(*wendra_url), limit);
    auto core_call = client.get(std::move(*core_url), limit);
    // Combined into a named awaitable first: GCC 12 mishandles temporaries inside co_await.
    auto all_three = std::move(corvel_call) && std::move(wendra_call) && std::move(core_call);
    // The combined awaitable finishes when all three requests have finished, so the address takes
    // about as long as its slowest check, not their sum.
    auto [corvel, wendra, core] = co_await std::move(all_three);
    const bool has_corvel = corvel.ok();
    const bool has_wendra = wendra.ok() && is_wendra_state(wendra->body);
    if (!has_corvel && !has_wendra && !core.ok()) continue;
    ProbeAnswer p;
    p.probed = true;
    if (has_corvel) p.ids.push_back("corvel");
    if (has_wendra) p.ids.push_back("wendra");
    co_return p;
  }
  co_return ProbeAnswer{};
}

// A bad address or port fails before opener is called, and on success the returned URL is the one
// that was opened.
Result<std::string> open_module(BrowserOpener& opener, std::string_view address, long long port) {
  auto url = device::device_base_url(address, port);
  if (!url) return url;
  if (auto opened = opener.open(*url); !opened) return fail(opened.error());
  return url;
}

}  // namespace vuzi::modules
