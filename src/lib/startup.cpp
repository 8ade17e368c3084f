#include "lib/startup.hpp"

#include <boost/asio/post.hpp>

#include "common/descriptors.hpp"
#include "lib/app_info.hpp"
#include "lib/app_state.hpp"
#include "discovery/known_routes.hpp"
#include "discovery/registry.hpp"

namespace vuzi::app {

void run_startup(AppState& state) {
  raise_descriptor_limit();
  state.data_folder = resolve_data_folder();
  // Known routes: loaded and pruned into the registry, then the path is stored so later
  // updates rewrite the same file (also when it does not exist yet). Without a data
  // folder nothing is loaded and nothing is ever written.
  std::optional<std::filesystem::path> routes_path;
  std::vector<discovery::KnownRoute> routes;
  if (state.data_folder) {
    routes_path = *state.data_folder / discovery::kRoutesFileName;
    routes = discovery::load_routes_file(*routes_path);
  }
  // Rewriting the file flushes it to disk: that happens on the thread for blocking work.
  state.discovery.offload = [ex = state.runtime.blocking_executor()](std::function<void()> write) {
    boost::asio::post(ex, std::move(write));
  };
  discovery::install_known_routes(state.discovery, std::move(routes), std::move(routes_path));
}

}  // namespace vuzi::app
