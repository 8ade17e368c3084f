// vuzi-sim: serves the simulated drones of a fleet file on their addresses.
#include <csignal>
#include <iostream>
#include <pthread.h>

#include <boost/asio/io_context.hpp>

#include "common/descriptors.hpp"
#include "common/runtime.hpp"
#include "drone_state.hpp"
#include "sim.hpp"

int main(int argc, char** argv) {
  using namespace vuzi;
  std::string fleet_path;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--fleet" && i + 1 < argc) fleet_path = argv[++i];
    else {
      std::cerr << "usage: vuzi-sim --fleet FILE\n";
      return 2;
    }
  }
  if (fleet_path.empty()) {
    std::cerr << "usage: vuzi-sim --fleet FILE\n";
    return 2;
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
  sim::Routes routes;
  sim::register_core_service(routes);
  sim::register_core_ops(routes);
  sim::register_module_service(routes);
  sim::register_settings_service(routes);
  sim::register_nav_service(routes);
  sim::register_module_pages(routes);
  sim::register_ifconfig_service(routes);

  Runtime runtime(2);
  std::vector<std::shared_ptr<sim::Drone>> drones;
  for (auto& cfg : fleet) {
    auto drone = std::make_shared<sim::Drone>(cfg);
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
  std::cout << "serving " << drones.size() << " drones" << std::endl;
  httpd::wait_for_stop_signal();
  runtime.stop();
  return 0;
}
