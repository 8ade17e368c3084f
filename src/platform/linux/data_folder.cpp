/*
 * Finds the Linux per-user data folder. An absolute XDG_DATA_HOME wins; otherwise the home
 * directory comes from HOME or, failing that, the password database, with .local/share and the app
 * id appended.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "lib/app_info.hpp"
#include "lib/startup.hpp"

namespace vuzi::app {

std::optional<std::filesystem::path> resolve_data_folder() {
  namespace fs = std::filesystem;
  // Relative values are ignored, as the XDG base-directory rules say.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute())
    return fs::path(xdg) / kAppId;
  const char* home = std::getenv("HOME");
  std::string home_dir = home && *home ? home : "";
  if (home_dir.empty()) {
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) home_dir = pw->pw_dir;
  }
  // A home that is empty or relative gives nothing.
  if (home_dir.empty() || !fs::path(home_dir).is_absolute()) return std::nullopt;
  return fs::path(home_dir) / ".local" / "share" / kAppId;
}

}  // namespace vuzi::app
