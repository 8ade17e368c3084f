// Settings, installation and portal links: arguments -> subsystem -> JSON.
#include <boost/json/array.hpp>
#include <boost/json/value.hpp>

#include "install/install.hpp"
#include "lib/app_state.hpp"
#include "lib/handlers.hpp"
#include "portal/portal.hpp"
#include "settings/drone_settings.hpp"

namespace vuzi::app {

namespace json = boost::json;

HandlerResult cmd_read_settings(const Args& args, AppState& state) {
  auto address = args.text("address");
  co_return co_await settings::read_settings(state.device_client, std::move(address));
}

HandlerResult cmd_read_setting_values(const Args& args, AppState& state) {
  auto address = args.text("address");
  co_return co_await settings::read_setting_values(state.device_client, std::move(address));
}

HandlerResult cmd_write_settings(const Args& args, AppState& state) {
  settings::SettingsMap values;
  for (auto& [name, value] : args.text_object("values")) values[name] = value;
  auto address = args.text("address");
  auto written = co_await settings::write_drone_settings(state.device_client, std::move(address), std::move(values));
  if (!written) co_return fail(written.error());
  co_return json::value(nullptr);
}

HandlerResult cmd_copy_settings(const Args& args, AppState& state) {
  auto from = args.text("from");
  auto to = args.text_list("to");
  auto copied = co_await settings::copy_settings(state.device_client, std::move(from), std::move(to));
  if (!copied) co_return fail(copied.error());
  co_return settings::to_json(*copied);
}

HandlerResult cmd_install_devices(const Args& args, AppState& state) {
  auto address = args.text("address");
  auto devices = co_await install::fetch_devices(state.device_client, std::move(address));
  json::array a;
  for (auto& d : devices) a.emplace_back(json::string(d));
  co_return json::value(std::move(a));
}

HandlerResult cmd_install_default_device(const Args& args, AppState& state) {
  auto address = args.text("address");
  auto devices = co_await install::fetch_devices(state.device_client, std::move(address));
  auto device = install::default_device(devices);
  co_return device ? json::value(json::string(*device)) : json::value(nullptr);
}

HandlerResult cmd_install_start(const Args& args, AppState& state) {
  auto address = args.text("address");
  auto device = args.text("device");
  auto started = co_await install::install_start(state.device_client, std::move(address), std::move(device));
  if (!started) co_return fail(started.error());
  co_return json::value(nullptr);
}

HandlerResult cmd_install_progress(const Args& args, AppState& state) {
  auto address = args.text("address");
  co_return co_await install::install_progress(state.device_client, std::move(address));
}

HandlerResult cmd_open_flight_records(const Args& args, AppState&) {
  auto link = portal::open_flight_records(args.text("clientId"));
  if (!link) co_return fail(link.error());
  co_return json::value(json::string(*link));
}

HandlerResult cmd_open_portal_link(const Args& args, AppState&) {
  auto link = portal::open_portal_link(args.text("url"));
  if (!link) co_return fail(link.error());
  co_return json::value(json::string(*link));
}

}  // namespace vuzi::app
