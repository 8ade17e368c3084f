#pragma once
// Command handlers: thin adapters from typed arguments to the subsystems. Each gives the
// subsystem's own result; the table names the writer that turns it into JSON.
#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "discovery/records.hpp"
#include "install/install.hpp"
#include "lib/command_args.hpp"
#include "modules/modules.hpp"
#include "ops/ops.hpp"
#include "settings/drone_settings.hpp"

namespace vuzi::app {

template <class T>
using Task = boost::asio::awaitable<Result<T>>;

// The answer of a link command where nothing can open a browser.
inline constexpr const char* kNoBrowser = "could not open a browser: this program has no browser to open";

// Application shell
Task<boost::json::value> cmd_app_info(NoArgs, AppState&);
Task<Unit> cmd_restart_app(NoArgs, AppState&);
// Device access
Task<discovery::DroneSummary> cmd_discover_drone(AddressArg, AppState&);
// Discovery
Task<boost::json::value> cmd_list_drones(ListDronesArgs, AppState&);

// Drone status, operations, modules
Task<boost::json::value> cmd_poll_drone(AddressesArg, AppState&);
Task<std::optional<bool>> cmd_sd_locked(AddressArg, AppState&);
Task<Unit> cmd_wait_sd_locked(WaitSdLockedArgs, AppState&);
Task<ops::OpOutcome> cmd_run_op(RunOpArgs, AppState&);
Task<ops::PubStatus> cmd_pub_status(AddressArg, AppState&);
Task<modules::ProbeAnswer> cmd_probe_modules(AddressesArg, AppState&);
Task<std::string> cmd_open_module(OpenModuleArgs, AppState&);
// Settings, installation, portal
Task<boost::json::value> cmd_read_settings(AddressArg, AppState&);
Task<boost::json::value> cmd_read_setting_values(AddressArg, AppState&);
Task<Unit> cmd_write_settings(WriteSettingsArgs, AppState&);
Task<settings::CopyResult> cmd_copy_settings(CopySettingsArgs, AppState&);
Task<std::vector<std::string>> cmd_install_devices(AddressArg, AppState&);
Task<std::optional<std::string>> cmd_install_default_device(AddressArg, AppState&);
Task<Unit> cmd_install_start(InstallStartArgs, AppState&);
Task<boost::json::value> cmd_install_progress(AddressArg, AppState&);
Task<install::ProvisionOutcome> cmd_provision_drone(ProvisionArgs, AppState&);
Task<std::string> cmd_open_flight_records(ClientIdArg, AppState&);
Task<std::string> cmd_open_portal_link(UrlArg, AppState&);
// Map areas saved for use without the tile services
Task<boost::json::value> cmd_offline_areas(NoArgs, AppState&);
Task<std::string> cmd_offline_begin(OfflineBeginArgs, AppState&);
Task<Unit> cmd_offline_put(OfflinePutArgs, AppState&);
Task<std::vector<std::string>> cmd_offline_missing(OfflineKeysArgs, AppState&);
Task<boost::json::value> cmd_offline_finish(AreaIdArg, AppState&);
Task<Unit> cmd_offline_cancel(AreaIdArg, AppState&);
Task<Unit> cmd_offline_rename(OfflineRenameArgs, AppState&);
Task<Unit> cmd_offline_delete(AreaIdArg, AppState&);

}  // namespace vuzi::app
