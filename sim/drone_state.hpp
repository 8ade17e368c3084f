#pragma once
// State shared by the simulated drone's own services: flight, SD lock, management password,
// public address, settings, builds and installation. One object per drone, under Drone::mu.
#include <boost/asio/awaitable.hpp>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim.hpp"

namespace vuzi::sim {

// How the drone flies and what it reports, from the fleet file. It circles its start point
// at a steady ground speed, heading along the circle, climbing and sinking around its mean
// altitude; a drone on the ground stays put.
struct Flight {
  double lat = 47.3769, lon = 8.5417;  // "position": [lat, lon], the centre of the circle
  double orbit_m = 111.32;             // "orbit_m": radius of the circle
  double speed_ms = 3.71;              // "speed_ms": ground speed along it
  double phase_deg = 0;                // "phase_deg": where on the circle it starts
  double altitude_m = 40;              // "altitude_m": mean height above ground
  double climb_m = 5;                  // "climb_m": how far it climbs and sinks around it
  bool flying = true;                  // "flying": false sits on the ground, motors off
  std::string flight_mode = "LOITER";  // "flight_mode"
  double battery_pct = 96;             // "battery_pct": charge at boot
  double drain_pct_per_min = 10;       // "drain_pct_per_min"
  double cpu_temp_c = 48;              // "cpu_temp_c": mean processor temperature
  bool mavlink = true;                 // "mavlink": false reports no flight-controller link
  bool camera = true;                  // "has_camera": false reports no camera
};

// Position and attitude at one moment.
struct Pose {
  double lat, lon, altitude_m, climb_ms, heading_deg, roll_deg, pitch_deg, speed_ms, battery_pct;
};

struct DroneState {
  bool ready = false;  // filled from the fleet file on first use
  Flight flight;
  bool sd_locked = false;
  std::chrono::milliseconds reboot_time{20000};
  std::optional<std::string> password_digest;  // management password, as its MD5 digest
  std::set<std::string> unlocked_clients;     // client addresses that gave the password
  std::set<std::string> trusted_clients;      // "unlocked": let in without a password, even after a restart
  // public address
  bool pub_active = false;
  std::string pub_host;
  std::string pub_address;  // "pub_address": one of the drone's addresses, served only while open
  std::optional<Clock::time_point> pub_expires;
  // settings
  std::map<std::string, std::string> settings;
  std::string camera;
  // builds: what `corvel` reports in its telemetry and `wendra` in its state
  std::string corvel_build;
  std::string wendra_build;
  std::vector<std::string> maps;  // map sets `wendra` has loaded
  // installation
  std::vector<std::string> devices;
  std::chrono::milliseconds install_step{1500};
  std::string service_url;        // "service": where the drone reads its assigned build
  std::string credential;         // from the workspace that claimed the drone; empty when none
  std::string install_build;      // "install_build": installed when there is no service
  std::string install_fail;       // "install_fail": "download" fails every install mid-download
  bool installing = false;
  std::string progress;           // the progress text served at /progress
  std::optional<Clock::time_point> progress_clear_at;  // a failure is reported for a while
};

// The drone's state, initialised from its fleet entry. Call without holding d.mu;
// lock d.mu while reading or changing the returned object.
DroneState& state_of(Drone& d);

// Where the drone is and how it lies `t` after boot (call with d.mu held).
Pose pose_at(const Flight& f, double t);

// Answers first, then takes the drone down for `down` starting `after` from now; `apply`
// runs (under d.mu) as the drone goes down. A restart forgets the unlocked clients.
void schedule_restart(Drone& d, std::chrono::milliseconds after, std::chrono::milliseconds down,
                      std::function<void(DroneState&)> apply);
// Takes the drone down at once for `down` (call with d.mu held).
void restart_now(Drone& d, DroneState& s, std::chrono::milliseconds down);

// Powers a shut-down drone on again (the lab's control); false when it was running.
bool power_on(Drone& d);

// Whether the drone answers on this local address: its public address only while open.
bool reachable_at(Drone& d, const std::string& local_address);

// Services of this file set.
void register_core_ops(Routes& routes);
void register_install_service(Routes& routes);
void register_module_service(Routes& routes);
void register_settings_service(Routes& routes);
void register_nav_service(Routes& routes);
void register_module_pages(Routes& routes);
void register_camera_service(Routes& routes);

// Module service gate: a web page unless the drone has no password or the client unlocked it.
bool locked_for(Drone& d, const httpd::Request& req);

// The build text a drone reports once it runs the build `name`: the name itself when it
// starts with its build date, else the release date (`released`, ISO) before it.
std::string build_text(const std::string& name, const std::string& released);

// Sets a new install-failure switch ("download" or empty) at run time.
void set_install_fail(Drone& d, std::string mode);

}  // namespace vuzi::sim
