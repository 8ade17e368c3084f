#pragma once
// The application state: everything process-wide, built by start-up and handed to the
// command table, the window and the bridge. Nothing process-wide hides anywhere else.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include "common/opener.hpp"
#include "common/runtime.hpp"
#include "common/task_group.hpp"
#include "discovery/sweep.hpp"

namespace vuzi::device {
class DeviceClient;
}

namespace vuzi::app {

struct AppState {
  AppState(Runtime& rt, device::DeviceClient& client, std::optional<std::filesystem::path> folder = std::nullopt,
           std::function<void()> restarter = nullptr)
      : runtime(rt), device_client(client), data_folder(std::move(folder)), restart(std::move(restarter)) {}
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  Runtime& runtime;
  // The one client for drone requests.
  device::DeviceClient& device_client;
  // The per-user data folder, when it could be resolved at start-up.
  std::optional<std::filesystem::path> data_folder;
  // Restarts the program (the window sets this; the headless bridge has none).
  std::function<void()> restart;

  // Work that outlives the command that started it (discovery's background probes and
  // scans, and the probes of every sweep): cancelled and waited for by shutdown().
  TaskGroup background;
  // The drone registry, the known routes and what discovery has learned.
  discovery::Discovery discovery;
  // How discovery reaches out: connects, echoes, readers of the system's tables.
  discovery::ProbeEnv probe_env = discovery::system_probe_env(runtime.executor(), background);
  // How links reach the desktop's browser: the window's and the bridge's own opener.
  BrowserOpener* opener = nullptr;

  // Cancels the background work and waits for it to end, at most `limit`.
  void shutdown(std::chrono::milliseconds limit = std::chrono::seconds(5));
};

}  // namespace vuzi::app
