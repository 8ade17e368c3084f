/*
 * On Linux, browsers are opened through an XdgOpener owned by the caller.
 */
#include "system_opener.hpp"
#include "xdg_opener.hpp"

namespace vuzi::bridge {

std::unique_ptr<BrowserOpener> make_system_opener() { return std::make_unique<XdgOpener>(); }

}  // namespace vuzi::bridge
