#pragma once
// The desktop's light-or-dark setting, asked once at start of the system's own tool:
//   Linux:   gsettings get org.gnome.desktop.interface color-scheme
//   Windows: reg query HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize
//            /v SystemUsesLightTheme
#include <optional>
#include <string>

namespace vuzi::app {

// The tool's standard output; nothing when it could not be run. Runs it without a shell
// and waits for it to end.
std::optional<std::string> query_theme_setting();

// Whether that output says the desktop is dark ("prefer-dark" on Linux, the value 0x0 on
// Windows). An output that could not be had or is not UTF-8 is not dark.
bool theme_output_is_dark(const std::optional<std::string>& output);

}  // namespace vuzi::app
