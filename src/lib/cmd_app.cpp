/*
 * Commands about the program and a single drone. app_info reports the name, version and platform
 * as a JSON object. restart_app calls the window's restart callback, and discover_drone probes one
 * address through discovery with the shared device client.
 */
#include <boost/json/object.hpp>

#include "discovery/discover.hpp"
#include "lib/app_info.hpp"
#include "lib/app_state.hpp"
#include "lib/handlers.hpp"

namespace vuzi::app {

namespace json = boost::json;

Task<json::value> cmd_app_info(NoArgs, AppState&) {
  json::object o;
  o["name"] = kProductName;
  o["version"] = kVersion;
  o["platform"] = kPlatform;
  co_return json::value(std::move(o));
}

Task<Unit> cmd_restart_app(NoArgs, AppState& state) {
  // The headless bridge never sets restart, so there the command fails.
  if (!state.restart) co_return fail("restarting is not available here");
  state.restart();
  co_return Unit{};
}

Task<discovery::DroneSummary> cmd_discover_drone(AddressArg args, AppState& state) {
  co_return co_await discovery::discover_drone(state.device_client, std::move(args.address));
}

}  // namespace vuzi::app
