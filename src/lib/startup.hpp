#pragma once
// Start-up work shared by the window program and the headless bridge.
#include <filesystem>
#include <optional>

namespace vuzi::app {

struct AppState;

// The per-user data folder: on Linux $XDG_DATA_HOME/<app id>, else
// ~/.local/share/<app id>; on Windows <roaming application data>\<app id>. Nothing when no
// absolute base folder can be found.
std::optional<std::filesystem::path> resolve_data_folder();

// Runs the start-up steps that need no window: raises the descriptor limit to the hard
// one, resolves the data folder and loads what the backend keeps there. Every failure is
// silent.
void run_startup(AppState& state);

}  // namespace vuzi::app
