#pragma once
// The fixed configuration of the program and its one window.
#include <string>

namespace vuzi::shell {

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string window_label;
  std::string window_title;
  std::string start_page;  // relative to the embedded page's origin
  int width = 0, height = 0;          // initial inner size
  int min_width = 0, min_height = 0;  // minimum inner size
  bool resizable = true;
};

AppConfig build_config();

}  // namespace vuzi::shell
