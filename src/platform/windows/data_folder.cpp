/*
 * Gives the roaming application-data folder with kAppId appended, or nothing when the shell cannot
 * supply an absolute path.
 */
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "lib/app_info.hpp"
#include "lib/startup.hpp"

namespace vuzi::app {

std::optional<std::filesystem::path> resolve_data_folder() {
  wchar_t* roaming = nullptr;
  std::optional<std::filesystem::path> out;
  if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &roaming) == S_OK && roaming) {
    std::filesystem::path base(roaming);
    if (base.is_absolute()) out = base / kAppId;
  }
  // The shell's buffer is freed whether or not the call succeeded.
  CoTaskMemFree(roaming);
  return out;
}

}  // namespace vuzi::app
