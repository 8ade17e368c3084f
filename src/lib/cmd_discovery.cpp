/*
 * Hands the extra CIDR texts, with the state's discovery and probe setup, to
 * discovery::list_drones and returns its JSON unchanged.
 */
#include "discovery/list_drones.hpp"
#include "lib/app_state.hpp"
#include "lib/handlers.hpp"

namespace vuzi::app {

Task<boost::json::value> cmd_list_drones(ListDronesArgs args, AppState& state) {
  co_return co_await discovery::list_drones(state.discovery, state.probe_env, std::move(args.extra_cidrs));
}

}  // namespace vuzi::app
