#pragma once
// The window's way to a browser: GIO's default handler for a link, on the main loop. The
// links the page follows out of the window and the link commands both go through it.
#include "common/opener.hpp"

namespace vuzi::shell {

class GioOpener final : public BrowserOpener {
 public:
  // Only web and mail links leave the program; any thread may ask, the launch happens on
  // the main loop and is not waited for.
  Status open(const std::string& url) override;
  static bool allowed(const std::string& url);
};

}  // namespace vuzi::shell
