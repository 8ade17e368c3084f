#pragma once
// Opening a link in the desktop's browser. The backend only asks; whoever runs it says how:
// the window through GIO; under the headless bridge the page opens the answered link in
// the browser it runs in.
#include <string>

#include "common/result.hpp"

namespace vuzi {

class BrowserOpener {
 public:
  virtual ~BrowserOpener() = default;
  // Hands `url` to the browser without waiting for it; the message when that fails.
  virtual Status open(const std::string& url) = 0;
};

}  // namespace vuzi
