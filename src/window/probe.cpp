#include "window/probe.hpp"

#include <cstdio>

namespace vuzi::shell {
namespace {
MainWindow* g_window = nullptr;
}

ShellHooks probe_hooks() {
  ShellHooks h;
  h.on_answer = [](const std::string& cmd, bool ok, const std::string& payload) {
    std::printf("answer %s %s %s\n", cmd.c_str(), ok ? "resolved" : "rejected", payload.c_str());
    std::fflush(stdout);
  };
  h.on_loaded = [](const std::string& uri) {
    std::printf("loaded %s\n", uri.c_str());
    std::fflush(stdout);
    if (g_window)
      g_window->run_script(
          "window.__VUZI__.invoke('app_info', {}).then(function (info) {"
          "  window.__VUZI__.invoke('no_such_command', {}).catch(function () {});"
          "});");
  };
  return h;
}

void probe_attach(MainWindow& window) { g_window = &window; }

}  // namespace vuzi::shell
