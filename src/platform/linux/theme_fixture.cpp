#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/theme_fixture.hpp"

namespace vuzi::app::testing {

namespace {
namespace fs = std::filesystem;
std::string saved_path;
fs::path tool_dir;
}  // namespace

void set_desktop_theme(DesktopTheme theme) {
  if (tool_dir.empty()) {
    saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    tool_dir = fs::temp_directory_path() / ("vuzi-theme-" + std::to_string(::getpid()));
  }
  fs::remove_all(tool_dir);
  fs::create_directories(tool_dir);
  if (theme != DesktopTheme::Unset) {
    // The real tool's answer for the GNOME setting, quoted as it prints it.
    std::ofstream(tool_dir / "gsettings")
        << "#!/bin/sh\n[ \"$1 $2 $3\" = \"get org.gnome.desktop.interface color-scheme\" ] || exit 1\necho \"'"
        << (theme == DesktopTheme::Dark ? "prefer-dark" : "default") << "'\"\n";
    fs::permissions(tool_dir / "gsettings", fs::perms::owner_all);
  }
  // Only the stand-in's folder: with no setting, there is no tool at all.
  ::setenv("PATH", tool_dir.c_str(), 1);
}

void restore_desktop_theme() {
  if (tool_dir.empty()) return;
  ::setenv("PATH", saved_path.c_str(), 1);
  fs::remove_all(tool_dir);
  tool_dir.clear();
}

}  // namespace vuzi::app::testing
