#pragma once
// Process-wide application state shared by the command table, the window and the bridge.
#include <filesystem>
#include <functional>
#include <optional>

namespace vuzi {
class Runtime;
namespace device {
class DeviceClient;
}
}  // namespace vuzi

namespace vuzi::app {

struct AppState {
  Runtime& runtime;
  device::DeviceClient& device_client;
  // The per-user data folder, when it could be resolved at start-up.
  std::optional<std::filesystem::path> data_folder;
  // Restarts the program (the window sets this; the headless bridge has none).
  std::function<void()> restart;
};

}  // namespace vuzi::app
