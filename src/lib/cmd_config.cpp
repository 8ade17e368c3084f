// Settings, installation and portal links: arguments -> subsystem.
#include "install/install.hpp"
#include "lib/app_state.hpp"
#include "lib/handlers.hpp"
#include "lib/offload.hpp"
#include "portal/portal.hpp"

namespace vuzi::app {

namespace json = boost::json;

Task<json::value> cmd_read_settings(AddressArg args, AppState& state) {
  co_return co_await settings::read_settings(state.device_client, std::move(args.address));
}

Task<json::value> cmd_read_setting_values(AddressArg args, AppState& state) {
  co_return co_await settings::read_setting_values(state.device_client, std::move(args.address));
}

Task<Unit> cmd_write_settings(WriteSettingsArgs args, AppState& state) {
  settings::SettingsMap values;
  // The arguments are rebuilt as the SettingsMap that write_drone_settings takes.
  for (auto& [name, value] : args.values) values[name] = value;
  auto written = co_await settings::write_drone_settings(state.device_client, std::move(args.address), std::move(values));
  // A failed write becomes a failed command carrying the write's error.
  if (!written) co_return fail(written.error());
  co_return Unit{};
}

Task<settings::CopyResult> cmd_copy_settings(CopySettingsArgs args, AppState& state) {
  co_return co_await settings::copy_settings(state.device_client, std::move(args.from), std::move(args.to));
}

Task<std::vector<std::string>> cmd_install_devices(AddressArg args, AppState& state) {
  co_return co_await install::fetch_devices(state.device_client, std::move(args.address));
}

Task<std::optional<std::string>> cmd_install_default_device(AddressArg args, AppState& state) {
  // This is the same device fetch as cmd_install_devices; default_device then picks from that
  // list.
  auto devices = co_await install::fetch_devices(state.device_client, std::move(args.address));
  co_return install::default_device(devices);
}

Task<Unit> cmd_install_start(InstallStartArgs args, AppState& state) {
  auto started =
      co_await install::install_start(state.device_client, std::move(args.address), std::move(args.device));
  // A start that did not begin becomes a failed command carrying its error.
  if (!started) co_return fail(started.error());
  co_return Unit{};
}

Task<json::value> cmd_install_progress(AddressArg args, AppState& state) {
  co_return co_await install::install_progress(state.device_client, std::move(args.address));
}

Task<install::ProvisionOutcome> cmd_provision_drone(ProvisionArgs args, AppState& state) {
  co_return co_await install::provision_drone(state.device_client, std::move(args.address), std::move(args.credential),
                                              std::move(args.nonce), std::move(args.password));
}

Task<std::string> cmd_open_flight_records(ClientIdArg args, AppState& state) {
  // Without an opener, which the window or the bridge sets, the command fails before any work is
  // done.
  if (!state.opener) co_return fail(kNoBrowser);
  // The desktop may take its time to start a browser: not on an I/O thread.
  auto work = [opener = state.opener, id = std::move(args.client_id)]() mutable {
    return portal::open_flight_records(*opener, std::move(id));
  };
  co_return co_await offload(state, std::move(work));
}

Task<std::string> cmd_open_portal_link(UrlArg args, AppState& state) {
  if (!state.opener) co_return fail(kNoBrowser);
  // Same pattern as opening flight records, but with the URL moved into the lambda.
  auto work = [opener = state.opener, url = std::move(args.url)]() mutable {
    return portal::open_portal_link(*opener, std::move(url));
  };
  co_return co_await offload(state, std::move(work));
}

}  // namespace vuzi::app
