#pragma once
// The window's way to a browser: GIO's default handler for a link, on the main loop. The
// links the page follows out of the window and the link commands both go through it.
#include "common/opener.hpp"

namespace vuzi::shell {

class GioOpener final : public BrowserOpener {
 public:
  // Only web and mail links leave the program; any thread may ask. The launch happens on
  // the main loop, and its failure (no handler, the handler cannot start) is the message.
  Status open(const std::string& url) override;
  static bool allowed(const std::string& url);
};

}  // namespace vuzi::shell
