#pragma once
// Known routes: which drone answered at which private address, remembered for 30 days in
// "discovery-routes.json" in the per-user data folder, so that addresses no sweep of the
// local networks covers are probed again later.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/network.hpp"
#include "discovery/records.hpp"

namespace vuzi::discovery {

struct KnownRoute {
  std::string address;  // dotted quad
  Cidr subnet;
  std::string hkey;
  std::uint64_t last_seen = 0;  // seconds since 1970 UTC
  bool operator==(const KnownRoute&) const = default;
};

inline constexpr std::string_view kRoutesFileName = "discovery-routes.json";
inline constexpr std::uint64_t kRouteRetentionS = 2'591'999;  // older entries are dropped
inline constexpr std::uint64_t kRouteRefreshS = 299;           // an unchanged entry older than this is rewritten

// Seconds since 1970 UTC from the system clock; 0 for a clock before 1970.
std::uint64_t unix_now();

// The file text: two-space pretty JSON, members in record order, no final line feed.
std::string format_routes_file(const std::vector<KnownRoute>& routes);

// Strict reading of the file text; nothing when anything about it is wrong.
std::optional<std::vector<KnownRoute>> parse_routes_file(std::string_view text);

// Reads and parses the file; every failure gives an empty list.
std::vector<KnownRoute> load_routes_file(const std::filesystem::path& path);

// Drops entries older than the retention; the rest keep their order.
std::vector<KnownRoute> prune_routes(std::vector<KnownRoute> routes, std::uint64_t now);

// Applies one sweep's sightings to the list (and prunes it). True when the file should
// be rewritten: an entry was added, changed its key or subnet, had not been written for
// more than the refresh interval, or was pruned.
bool apply_sightings(std::vector<KnownRoute>& routes, const std::vector<DroneSummary>& drones,
                     const std::vector<Cidr>& drone_networks, std::uint64_t now);

// Writes the file so that it always holds one complete document (write_file_atomically:
// a temporary file of its own beside it, flushed, renamed over it), creating its folder
// first. Errors are ignored (false).
bool write_routes_file(const std::filesystem::path& path, const std::string& text);

// The routes file path slot and the writer that keeps concurrent rewrites apart: writes
// happen one at a time, and a snapshot older than one already written is not written.
class RoutesFile {
 public:
  void set_path(std::filesystem::path p);
  std::optional<std::filesystem::path> path() const;
  // `generation` orders snapshots: it must grow with each snapshot taken of the list.
  void write(const std::vector<KnownRoute>& snapshot, std::uint64_t generation);

 private:
  mutable std::mutex path_mu_;
  std::optional<std::filesystem::path> path_;
  std::mutex write_mu_;  // held only around file output, never with another lock
  std::uint64_t written_generation_ = 0;
};

}  // namespace vuzi::discovery
