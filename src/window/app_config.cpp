/*
 * Fills the program's single window configuration with fixed values: product name and version from
 * app_info, the start page, a 1440 by 900 size, and resizable.
 */
#include "window/app_config.hpp"

#include "lib/app_info.hpp"

namespace vuzi::shell {

AppConfig build_config() {
  AppConfig c;
  c.product_name = app::kProductName;
  c.version = app::kVersion;
  c.identifier = app::kAppId;
  c.window_label = "main";
  c.window_title = app::kProductName;
  c.start_page = "index.html";
  c.width = 1440;
  c.height = 900;
  c.min_width = 380;
  c.min_height = 600;
  c.resizable = true;
  return c;
}

}  // namespace vuzi::shell
