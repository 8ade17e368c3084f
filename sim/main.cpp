// vuzi-sim: serves the simulated drones of a fleet file on their addresses.
//
//   vuzi-sim --fleet FILE [--service URL] [--control ADDR:PORT] [--state DIR]
//
// --service  the workspace service every drone without its own "service" asks for its
//            assigned build when it installs
// --state    folder where the drones keep the credentials their workspaces gave them
// --control  where the lab's control listens (see control.cpp); the second output line
//            names it ("control http://ADDR:PORT")
#include <boost/asio/io_context.hpp>
#include <csignal>
#include <filesystem>
#include <iostream>

#include "common/descriptors.hpp"
#include "common/runtime.hpp"
#include "control.hpp"
#include "drone_auth.hpp"
#include "drone_state.hpp"
#include "sim.hpp"

namespace {

int usage() {
  std::cerr << "usage: vuzi-sim --fleet FILE [--service URL] [--control ADDR:PORT] [--state DIR]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vuzi;
  std::string fleet_path, service, control, state;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--fleet" && i + 1 < argc) fleet_path = argv[++i];
    else if (a == "--service" && i + 1 < argc) service = argv[++i];
    else if (a == "--control" && i + 1 < argc) control = argv[++i];
    else if (a == "--state" && i + 1 < argc) state = argv[++i];
    else return usage();
  }
  if (fleet_path.empty()) return usage();
  std::string control_addr;
  unsigned short control_port = 0;
  if (!control.empty()) {
    auto colon = control.rfind(':');
    if (colon == std::string::npos) return usage();
    control_addr = control.substr(0, colon);
    try {
      control_port = static_cast<unsigned short>(std::stoul(control.substr(colon + 1)));
    } catch (...) {
      return usage();
    }
  }
  httpd::block_stop_signals();
  // Thousands of drones, five services each.
  raise_descriptor_limit();

  std::vector<sim::DroneConfig> fleet;
  try {
    fleet = sim::load_fleet(fleet_path);
  } catch (const std::exception& e) {
    std::cerr << "vuzi-sim: " << e.what() << "\n";
    return 1;
  }
  if (!state.empty()) {
    std::error_code fs_ec;
    std::filesystem::create_directories(state, fs_ec);
    if (fs_ec) {
      std::cerr << "vuzi-sim: cannot use " << state << ": " << fs_ec.message() << "\n";
      return 1;
    }
    sim::set_credential_folder(state);
  }
  if (!service.empty())
    for (auto& cfg : fleet)
      if (!cfg.extra.contains("service")) cfg.extra["service"] = service;

  sim::Routes routes;
  sim::register_core_service(routes);
  sim::register_core_ops(routes);
  sim::register_install_service(routes);
  sim::register_provisioning(routes);
  sim::register_module_service(routes);
  sim::register_settings_service(routes);
  sim::register_nav_service(routes);
  sim::register_module_pages(routes);
  sim::register_camera_service(routes);
  sim::register_ifconfig_service(routes);

  Runtime runtime(2);
  std::vector<std::shared_ptr<sim::Drone>> drones;
  for (auto& cfg : fleet) {
    auto drone = std::make_shared<sim::Drone>(cfg);
    sim::state_of(*drone);  // every drone boots now, not at its first request
    drones.push_back(drone);
    for (const auto& addr : cfg.addresses)
      for (auto port : cfg.ports) {
        try {
          httpd::serve(runtime.io(), {addr, port}, sim::make_drone_handler(drone, routes));
        } catch (const std::exception& e) {
          std::cerr << "vuzi-sim: " << cfg.name << " cannot listen on " << addr << ":" << port << ": " << e.what()
                    << "\n";
          return 1;
        }
      }
  }
  unsigned short bound = 0;
  if (!control.empty()) {
    try {
      bound = sim::serve_control(runtime.io(), control_addr, control_port, drones);
    } catch (const std::exception& e) {
      std::cerr << "vuzi-sim: the control cannot listen on " << control << ": " << e.what() << "\n";
      return 1;
    }
  }
  std::cout << "serving " << drones.size() << " drones" << std::endl;
  if (!control.empty()) std::cout << "control http://" << control_addr << ":" << bound << std::endl;
  httpd::wait_for_stop_signal();
  runtime.stop();
  return 0;
}
