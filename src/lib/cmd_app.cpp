#include <boost/json/object.hpp>

#include "device/identity.hpp"
#include "lib/app_info.hpp"
#include "lib/app_state.hpp"
#include "lib/handlers.hpp"

namespace vuzi::app {

namespace json = boost::json;

HandlerResult cmd_app_info(const Args&, AppState&) {
  json::object o;
  o["name"] = kProductName;
  o["version"] = kVersion;
  o["platform"] = kPlatform;
  co_return json::value(std::move(o));
}

HandlerResult cmd_restart_app(const Args&, AppState& state) {
  if (!state.restart) co_return fail("restarting is not available here");
  state.restart();
  co_return json::value(nullptr);
}

HandlerResult cmd_discover_drone(const Args& args, AppState& state) {
  std::string typed = args.text("address");
  auto drone = co_await device::discover_drone(state.device_client, std::move(typed));
  if (!drone) co_return fail(drone.error());
  co_return discovery::to_json(*drone);
}

Handler not_available(std::string_view name) {
  return [name](const Args&, AppState&) -> HandlerResult {
    co_return fail(std::string(name) + " is not available yet in this build");
  };
}

}  // namespace vuzi::app
