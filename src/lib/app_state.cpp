/*
 * Holds process-wide state; shutdown cancels and awaits background work.
 */
#include "lib/app_state.hpp"

namespace vuzi::app {

void AppState::shutdown(std::chrono::milliseconds limit) { background.cancel_and_wait(limit); }

}  // namespace vuzi::app
