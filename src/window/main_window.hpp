#pragma once
// The one main window: a GTK window holding the web view that shows the embedded page,
// and the bridge that carries the page's calls to the command table, the window's own
// commands and the updater.
#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "window/app_config.hpp"

namespace vuzi::app {
struct AppState;
}
namespace vuzi::updater {
class Updater;
}

namespace vuzi::shell {

struct ShellHooks {
  // Called on the main loop after each call the page made has been answered
  // (command name, whether it resolved, the payload as JSON text).
  std::function<void(const std::string&, bool, const std::string&)> on_answer;
  // Called when the page has finished loading.
  std::function<void(const std::string& uri)> on_loaded;
};

class MainWindow {
 public:
  // Builds the window and starts loading the page; show() puts it on screen.
  MainWindow(const AppConfig& config, app::AppState& state, updater::Updater& updater, ShellHooks hooks = {});
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  GtkWindow* window() const;
  void show();
  // Sets the embedded icon, then the theme icon from `exe_folder` when there is one.
  void set_icons(const std::filesystem::path& exe_folder);
  // Runs a script in the page (tests and probes).
  void run_script(const std::string& script);
  // Runs an async function body in the page and hands back its result (a string), or
  // nothing when it threw.
  void run_async(const std::string& body, std::function<void(std::optional<std::string>)> done);

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace vuzi::shell
