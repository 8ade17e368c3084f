#pragma once
// The bridge's way to a browser: the desktop's own opener, xdg-open.
#include "common/opener.hpp"

namespace vuzi::bridge {

class XdgOpener final : public BrowserOpener {
 public:
  // Hands the URL to xdg-open (found on PATH like any program the user starts) as one
  // argument, without a shell, and does not wait for it.
  Status open(const std::string& url) override;
};

}  // namespace vuzi::bridge
