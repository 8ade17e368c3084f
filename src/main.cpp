// NORVALE Vuzi: the desktop program. One window showing the embedded page; the page's
// calls run as tasks on the multi-threaded runtime, the window's event loop on this thread.
#include <gtk/gtk.h>
#include <pthread.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>

#include "common/runtime.hpp"
#include "device/client.hpp"
#include "lib/app_state.hpp"
#include "lib/map_origins.hpp"
#include "lib/service_url.hpp"
#include "lib/startup.hpp"
#include "updater/updater.hpp"
#include "window/app_config.hpp"
#include "window/gio_opener.hpp"
#include "window/main_window.hpp"
#include "window/page_assets.hpp"
#include "window/update_settings.hpp"

#ifdef VUZI_SHELL_PROBE
#include "window/probe.hpp"
#endif

namespace {

// Runs `work` on a thread with an 8 MiB stack and waits for it.
bool run_on_big_stack(std::function<void()> work) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_t thread;
  const bool started = pthread_attr_setstacksize(&attr, 8u << 20) == 0 &&
                       pthread_create(
                           &thread, &attr,
                           [](void* p) -> void* {
                             (*static_cast<std::function<void()>*>(p))();
                             return nullptr;
                           },
                           &work) == 0;
  pthread_attr_destroy(&attr);
  if (started) pthread_join(thread, nullptr);
  return started;
}

std::filesystem::path current_executable(const char* argv0) {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return exe;
  return std::filesystem::absolute(argv0, ec);
}

// Starts the executable again (the updated one, after an install) and ends this process.
void restart(const std::filesystem::path& exe) {
  const std::string path = exe.string();
  gchar* argv[] = {const_cast<gchar*>(path.c_str()), nullptr};
  GError* error = nullptr;
  if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error)) {
    // Keep running rather than leave the user with nothing.
    g_clear_error(&error);
    return;
  }
  gtk_main_quit();
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<vuzi::shell::AppConfig> config;
  if (!run_on_big_stack([&] { config = vuzi::shell::build_config(); })) {
    std::fputs("unable to create thread with 8MiB stack\n", stderr);
    return 1;
  }
  // The window class matches the desktop entry so launchers group the window with it.
  g_set_prgname(config->identifier.c_str());
  g_set_application_name(config->product_name.c_str());
  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("error while running NORVALE Vuzi\n", stderr);
    return 1;
  }
  gdk_set_program_class(config->identifier.c_str());
  gtk_window_set_default_icon_name(config->identifier.c_str());

  const auto exe = current_executable(argv[0]);
  vuzi::Runtime runtime;
  auto client = vuzi::device::make_http_client(vuzi::device::kDefaultLimit);
  vuzi::app::AppState state{runtime, *client, std::nullopt, {}};
  vuzi::shell::GioOpener opener;
  state.opener = &opener;
  state.restart = [exe] {
    auto* path = new std::filesystem::path(exe);
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
          restart(*static_cast<std::filesystem::path*>(p));
          return G_SOURCE_REMOVE;
        },
        path, [](gpointer p) { delete static_cast<std::filesystem::path*>(p); });
  };
  vuzi::app::run_startup(state);
  vuzi::shell::set_service_url(vuzi::app::configured_service_url(state.data_folder));
  vuzi::shell::set_map_origins(vuzi::app::configured_map_origins(state.data_folder));

  vuzi::updater::Updater updater(vuzi::shell::release_update_settings(exe));
  vuzi::shell::ShellHooks hooks;
#ifdef VUZI_SHELL_PROBE
  hooks = vuzi::shell::probe_hooks();
#endif
  {
    vuzi::shell::MainWindow window(*config, state, updater, std::move(hooks));
    // The icons are in place before the window first appears.
    window.set_icons(exe.parent_path());
    window.show();
#ifdef VUZI_SHELL_PROBE
    vuzi::shell::probe_attach(window);
#endif
    gtk_main();
  }
  // Background work is cancelled and waited for; then the runtime stops.
  state.shutdown();
  runtime.stop();
  return 0;
}
