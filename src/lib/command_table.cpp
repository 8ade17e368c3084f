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
      {"poll_drone", {addresses}, cmd_poll_drone},
      {"sd_locked", {address}, cmd_sd_locked},
      {"wait_sd_locked", {address, {"expected", K::Boolean}}, cmd_wait_sd_locked},
      {"run_op", {address, {"op", K::OpName}, {"arg", K::OptionalText}, {"ttlMin", K::OptionalU32}},
       cmd_run_op},
      {"pub_status", {address}, cmd_pub_status},
      {"probe_modules", {addresses}, cmd_probe_modules},
      {"open_module", {address, {"port", K::Port}}, cmd_open_module},
      {"read_settings", {address}, cmd_read_settings},
      {"read_setting_values", {address}, cmd_read_setting_values},
      {"write_settings", {address, {"values", K::TextObject}}, cmd_write_settings},
      {"copy_settings", {{"from", K::Text}, {"to", K::TextList}}, cmd_copy_settings},
      {"install_devices", {address}, cmd_install_devices},
      {"install_default_device", {address}, cmd_install_default_device},
      {"install_start", {address, {"device", K::Text}}, cmd_install_start},
      {"install_progress", {address}, cmd_install_progress},
      {"open_flight_records", {{"clientId", K::Text}}, cmd_open_flight_records},
      {"open_portal_link", {{"url", K::Text}}, cmd_open_portal_link},
      {"app_info", {}, cmd_app_info},
      {"restart_app", {}, cmd_restart_app},
  };
  return table;
}

}  // namespace vuzi::app
