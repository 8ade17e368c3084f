#pragma once
// For the platform layer's tests: puts the desktop's light-or-dark setting where the
// system's own tool reads it (a stand-in gsettings on PATH on Linux, the user's registry
// on Windows), and takes it away again.
namespace vuzi::app::testing {

enum class DesktopTheme { Dark, Light, Unset };

void set_desktop_theme(DesktopTheme theme);
void restore_desktop_theme();

}  // namespace vuzi::app::testing
