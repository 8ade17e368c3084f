#pragma once
// Command handlers: thin adapters from checked arguments to the subsystems and back to JSON.
#include <boost/asio/awaitable.hpp>
#include <string_view>

#include "lib/commands.hpp"

namespace vuzi::app {

using HandlerResult = boost::asio::awaitable<CommandResult>;

// Application shell
HandlerResult cmd_app_info(const Args&, AppState&);
HandlerResult cmd_restart_app(const Args&, AppState&);
// Device access
HandlerResult cmd_discover_drone(const Args&, AppState&);
// Discovery
HandlerResult cmd_list_drones(const Args&, AppState&);

// Drone status, operations, modules
HandlerResult cmd_poll_drone(const Args&, AppState&);
HandlerResult cmd_sd_locked(const Args&, AppState&);
HandlerResult cmd_wait_sd_locked(const Args&, AppState&);
HandlerResult cmd_run_op(const Args&, AppState&);
HandlerResult cmd_pub_status(const Args&, AppState&);
HandlerResult cmd_probe_modules(const Args&, AppState&);
HandlerResult cmd_open_module(const Args&, AppState&);
// Settings, installation, portal
HandlerResult cmd_read_settings(const Args&, AppState&);
HandlerResult cmd_read_setting_values(const Args&, AppState&);
HandlerResult cmd_write_settings(const Args&, AppState&);
HandlerResult cmd_copy_settings(const Args&, AppState&);
HandlerResult cmd_install_devices(const Args&, AppState&);
HandlerResult cmd_install_default_device(const Args&, AppState&);
HandlerResult cmd_install_start(const Args&, AppState&);
HandlerResult cmd_install_progress(const Args&, AppState&);
HandlerResult cmd_open_flight_records(const Args&, AppState&);
HandlerResult cmd_open_portal_link(const Args&, AppState&);

// For commands whose subsystem is not built yet: a clear refusal, never a made-up result.
Handler not_available(std::string_view name);

}  // namespace vuzi::app
