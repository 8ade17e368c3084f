#pragma once
// The bridge's way to the desktop's browser: xdg-open on Linux, the shell on Windows.
#include <memory>

#include "common/opener.hpp"

namespace vuzi::bridge {

std::unique_ptr<BrowserOpener> make_system_opener();

}  // namespace vuzi::bridge
