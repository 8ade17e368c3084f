#include "lib/startup.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include <boost/asio/post.hpp>

#include "common/descriptors.hpp"
#include "lib/app_info.hpp"
#include "lib/app_state.hpp"
#include "discovery/known_routes.hpp"
#include "discovery/registry.hpp"

namespace vuzi::app {

std::optional<std::filesystem::path> resolve_data_folder() {
  namespace fs = std::filesystem;
  // Relative values are ignored, as the XDG base-directory rules say.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute())
    return fs::path(xdg) / kAppId;
  const char* home = std::getenv("HOME");
  std::string home_dir = home && *home ? home : "";
  if (home_dir.empty()) {
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) home_dir = pw->pw_dir;
  }
  if (home_dir.empty() || !fs::path(home_dir).is_absolute()) return std::nullopt;
  return fs::path(home_dir) / ".local" / "share" / kAppId;
}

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
