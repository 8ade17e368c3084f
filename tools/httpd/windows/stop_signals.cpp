// Console programs on Windows are stopped by a console control event (Ctrl-C, Ctrl-Break,
// the console closing or the session ending), taken here by a handler the main thread
// waits for.
#include <windows.h>

#include <csignal>

#include "httpd.hpp"

namespace vuzi::httpd {

namespace {

HANDLE stop_event() {
  static HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

BOOL WINAPI on_control(DWORD) {
  SetEvent(stop_event());
  return TRUE;
}

void on_signal(int) { SetEvent(stop_event()); }

}  // namespace

void block_stop_signals() {
  stop_event();
  SetConsoleCtrlHandler(on_control, TRUE);
  std::signal(SIGTERM, on_signal);
}

void wait_for_stop_signal() { WaitForSingleObject(stop_event(), INFINITE); }

}  // namespace vuzi::httpd
