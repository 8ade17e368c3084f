#include "lib/handlers.hpp"

namespace vuzi::app {

namespace {
using K = ArgKind;
constexpr ArgSpec address{"address", K::Text};
constexpr ArgSpec addresses{"addresses", K::TextList};
}  // namespace

const std::vector<Command>& command_table() {
  static const std::vector<Command> table = {
      {"discover_drone", {address}, cmd_discover_drone},
      {"list_drones", {{"extraCidrs", K::TextList}}, cmd_list_drones},
      {"poll_drone", {addresses}, not_available("poll_drone")},
      {"sd_locked", {address}, not_available("sd_locked")},
      {"wait_sd_locked", {address, {"expected", K::Boolean}}, not_available("wait_sd_locked")},
      {"run_op", {address, {"op", K::OpName}, {"arg", K::OptionalText}, {"ttlMin", K::OptionalU32}},
       not_available("run_op")},
      {"pub_status", {address}, not_available("pub_status")},
      {"probe_modules", {addresses}, not_available("probe_modules")},
      {"open_module", {address, {"port", K::Port}}, not_available("open_module")},
      {"read_settings", {address}, not_available("read_settings")},
      {"read_setting_values", {address}, not_available("read_setting_values")},
      {"write_settings", {address, {"values", K::TextObject}}, not_available("write_settings")},
      {"copy_settings", {{"from", K::Text}, {"to", K::TextList}}, not_available("copy_settings")},
      {"install_devices", {address}, not_available("install_devices")},
      {"install_default_device", {address}, not_available("install_default_device")},
      {"install_start", {address, {"device", K::Text}}, not_available("install_start")},
      {"install_progress", {address}, not_available("install_progress")},
      {"open_flight_records", {{"clientId", K::Text}}, not_available("open_flight_records")},
      {"open_portal_link", {{"url", K::Text}}, not_available("open_portal_link")},
      {"app_info", {}, cmd_app_info},
      {"restart_app", {}, cmd_restart_app},
  };
  return table;
}

}  // namespace vuzi::app
