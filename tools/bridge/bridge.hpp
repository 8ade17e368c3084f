#pragma once
// The headless bridge: the command table served over loopback HTTP, plus the built page.
#include <atomic>
#include <boost/json/value.hpp>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/opener.hpp"
#include "httpd.hpp"
#include "lib/map_origins.hpp"
#include "relay.hpp"

namespace vuzi::app {
struct AppState;
}

namespace vuzi::bridge {

struct Config {
  std::string token;
  std::optional<std::filesystem::path> assets;
  // The workspace service handed to the page, when one was given.
  std::optional<std::string> service_url;
  // The map's tile services handed to the page.
  app::MapOrigins map_origins = app::built_map_origins();
  std::atomic<unsigned short> port{0};  // the bound port, known once listening
  // The drones discovery reported, and the grants that reach their cameras and pages.
  RelayGrants relay;
};

// The page runs in the user's own browser and opens links there itself: a link command
// checks and answers its link, and the bridge launches nothing.
class PageOpener final : public BrowserOpener {
 public:
  Status open(const std::string&) override { return success(); }
};

// One call of a batch sent to "/invoke": {"calls": [{"cmd": name, "args": {...}}, ...]}.
struct BatchCall {
  std::string cmd;
  boost::json::value args;
};

inline constexpr std::size_t kBatchMaxCalls = 1024;

// The calls of a batch's body, in order; nothing (with `why` said) when it is not one.
std::optional<std::vector<BatchCall>> parse_batch(const std::string& body, std::string& why);

httpd::Handler make_handler(app::AppState& state, Config& config);

// A fresh random token: `size` bytes from the system's generator, in hex.
std::string random_token(std::size_t size = 32);

// The built page with the token, the map's tile services (and the workspace service, when
// given) handed to it as meta elements in <head>.
std::string inject_token(std::string html, const std::string& token, const std::optional<std::string>& service_url = {},
                         const app::MapOrigins& map_origins = app::built_map_origins());

// Whether path is root or lies below it, compared by the paths' parts, so that either
// system's separators (and a root given with a separator at its end) compare alike. Both
// are taken as they are: canonical, or at least lexically normal.
bool within_folder(const std::filesystem::path& root, const std::filesystem::path& path);

// Maps a request path onto a file below root; nothing when it would leave root.
std::optional<std::filesystem::path> asset_path(const std::filesystem::path& root, const std::string& url_path);

}  // namespace vuzi::bridge
