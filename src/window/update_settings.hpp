#pragma once
// The update channel of this build: endpoint and signing key are build settings.
#include <filesystem>

#include "updater/updater.hpp"

namespace vuzi::shell {

updater::UpdaterSettings release_update_settings(const std::filesystem::path& executable);

}  // namespace vuzi::shell
