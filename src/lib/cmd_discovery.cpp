#include "common/runtime.hpp"
#include "discovery/list_drones.hpp"
#include "lib/app_state.hpp"
#include "lib/handlers.hpp"

namespace vuzi::app {

Task<boost::json::value> cmd_list_drones(ListDronesArgs args, AppState& state) {
  // Process-wide, like the registry it feeds: background tasks started by one call may
  // still use it after that call has answered.
  static const discovery::ProbeEnv env =
      discovery::system_probe_env(state.runtime.executor(), state.runtime.blocking_pool());
  co_return co_await discovery::list_drones(discovery::process_discovery(), env, std::move(args.extra_cidrs));
}

}  // namespace vuzi::app
