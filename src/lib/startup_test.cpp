/*
 * Runs run_startup twice against a data folder under a temporary XDG_DATA_HOME. The first run has
 * no routes file, yet the path must still be stored. The second run has a file of two routes, and
 * loading must keep only the recent one.
 */
#include "lib/startup.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "common/runtime.hpp"
#include "device/client.hpp"
#include "discovery/registry.hpp"
#include "lib/app_state.hpp"

namespace vuzi::app {
namespace {

using discovery::KnownRoute;

TEST(Startup, LoadsAndPrunesKnownRoutesAndStoresThePath) {
  char tmpl[] = "/tmp/vuzi-startup-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  setenv("XDG_DATA_HOME", tmpl, 1);
  Runtime runtime(1);
  auto client = device::make_http_client(device::kDefaultLimit);
  AppState state{runtime, *client, std::nullopt, nullptr};
  auto& d = state.discovery;
  const auto folder = std::filesystem::path(tmpl) / VUZI_APP_ID;
  const auto file = folder / "discovery-routes.json";

  // No file yet: no routes, but the path is stored so the first update creates it.
  run_startup(state);
  EXPECT_EQ(state.data_folder, folder);
  {
    std::lock_guard lock(d.mu);
    EXPECT_TRUE(d.state.known_routes.empty());
  }
  EXPECT_EQ(d.routes_file.path(), file);

  const auto now = discovery::unix_now();
  // The first route was seen 100 seconds ago and is kept; the second, seen 31 days ago, is
  // expected to be pruned.
  const std::vector<KnownRoute> routes{{"10.9.0.5", {0x0a090000u, 24}, std::string(32, 'a'), now - 100},
                                       {"10.9.0.6", {0x0a090000u, 24}, std::string(32, 'b'), now - 31 * 86400}};
  std::filesystem::create_directories(folder);
  std::ofstream(file) << discovery::format_routes_file(routes);
  run_startup(state);
  {
    std::lock_guard lock(d.mu);
    EXPECT_EQ(d.state.known_routes, std::vector<KnownRoute>{routes[0]});
  }
  // The variable is unset, not put back to any earlier value.
  unsetenv("XDG_DATA_HOME");
  std::filesystem::remove_all(tmpl);
}

}  // namespace
}  // namespace vuzi::app
