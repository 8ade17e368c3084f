#pragma once
// What the window's own commands need from the desktop window: its controls and its
// updater. The window implements it; every call comes on the window's main loop, and
// every reply is given there too.
#include "lib/commands.hpp"

namespace vuzi::app {

class WindowHost {
 public:
  virtual ~WindowHost() = default;
  virtual void minimize() = 0;
  virtual void toggle_maximize() = 0;
  // Closing ends the program; the caller has answered the page before.
  virtual void close() = 0;
  // Starts moving the window from the press that began the drag.
  virtual void start_drag() = 0;
  // null when no newer release is offered, else {version, notes, date}.
  virtual void check_update(Reply done) = 0;
  // Progress events go to `events`; then null.
  virtual void download_update(EventSink events, Reply done) = 0;
  virtual void install_update(Reply done) = 0;
};

}  // namespace vuzi::app
