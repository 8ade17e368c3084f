#pragma once
// Test build only: reports what the window does on standard output, so that a test
// running the program under Xvfb can tell that the page loaded and that calls are answered.
#include "window/main_window.hpp"

namespace vuzi::shell {

ShellHooks probe_hooks();
// Once the page has loaded, calls `app_info` and an unknown command through the page's
// own bridge, the way the page does.
void probe_attach(MainWindow& window);

}  // namespace vuzi::shell
