/*
 * Fills the updater's settings from build-time endpoint and key macros, this build's version, a
 * fixed platform key and the executable to replace.
 */
#include "window/update_settings.hpp"

#include "lib/app_info.hpp"

namespace vuzi::shell {

updater::UpdaterSettings release_update_settings(const std::filesystem::path& executable) {
  updater::UpdaterSettings s;
  s.endpoint = VUZI_UPDATE_ENDPOINT;
  s.public_key = VUZI_UPDATE_PUBKEY;
  s.current_version = app::kVersion;
  s.platform_key = "linux-x86_64";
  s.target = executable;
  return s;
}

}  // namespace vuzi::shell
