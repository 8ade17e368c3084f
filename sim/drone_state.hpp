#pragma once
// State shared by the simulated drone's own services: SD lock, management password,
// public address, settings and install progress. One object per drone, under Drone::mu.
#include <boost/asio/awaitable.hpp>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim.hpp"

namespace vuzi::sim {

struct DroneState {
  bool ready = false;  // filled from the fleet file on first use
  bool sd_locked = false;
  std::chrono::milliseconds reboot_time{20000};
  std::optional<std::string> password_digest;  // management password, as its MD5 digest
  std::set<std::string> unlocked_clients;     // client addresses that gave the password
  // public address
  bool pub_active = false;
  std::string pub_host;
  std::optional<Clock::time_point> pub_expires;
  // settings
  std::map<std::string, std::string> settings;
  std::string camera;
  // installation
  std::vector<std::string> devices;
  std::optional<Clock::time_point> install_started;
  std::chrono::milliseconds install_step{1500};
  bool install_rebooted = false;
};

// The drone's state, initialised from its fleet entry. Call without holding d.mu;
// lock d.mu while reading or changing the returned object.
DroneState& state_of(Drone& d);

// Answers first, then takes the drone down for `down` starting `after` from now; `apply`
// runs (under d.mu) as the drone goes down.
void schedule_restart(Drone& d, std::chrono::milliseconds after, std::chrono::milliseconds down,
                      std::function<void(DroneState&)> apply);

// Services of this file set.
void register_core_ops(Routes& routes);
void register_module_service(Routes& routes);
void register_settings_service(Routes& routes);
void register_nav_service(Routes& routes);
void register_module_pages(Routes& routes);

// Module service gate: a web page unless the drone has no password or the client unlocked it.
bool locked_for(Drone& d, const httpd::Request& req);

}  // namespace vuzi::sim
