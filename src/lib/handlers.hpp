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

// For commands whose subsystem is not built yet: a clear refusal, never a made-up result.
Handler not_available(std::string_view name);

}  // namespace vuzi::app
