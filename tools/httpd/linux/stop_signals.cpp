/*
 * SIGINT and SIGTERM are blocked in the calling thread, so threads started after it inherit the
 * mask, and are then taken synchronously with sigwait.
 */
#include <pthread.h>

#include <csignal>

#include "httpd.hpp"

namespace vuzi::httpd {

namespace {
sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}
}  // namespace

void block_stop_signals() {
  sigset_t set = stop_signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // Writing to a peer that has gone then fails with EPIPE instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
}

void wait_for_stop_signal() {
  sigset_t set = stop_signals();
  int sig = 0;
  sigwait(&set, &sig);
}

}  // namespace vuzi::httpd
