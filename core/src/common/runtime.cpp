#include "common/runtime.hpp"

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vuzi {

namespace asio = boost::asio;

// The io_context, with its first step of tear-down reachable: shutting its services down
// destroys every handler and coroutine that never ran to its end.
struct Io : asio::io_context {
  explicit Io(unsigned threads) : asio::io_context(static_cast<int>(threads)) {}
  void abandon_pending() { shutdown(); }
};

struct Runtime::Impl {
  explicit Impl(unsigned threads) : io(threads) {}
  Io io;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard;
  std::vector<std::thread> threads;
  std::mutex blocking_mu;
  std::unique_ptr<asio::thread_pool> blocking;  // made on first use
  bool stopped = false;
};

unsigned Runtime::default_threads() {
  if (const char* set = std::getenv("VUZI_RUNTIME_THREADS")) {
    char* end = nullptr;
    const long n = std::strtol(set, &end, 10);
    if (*set && !*end && n >= 1 && n <= 64) return static_cast<unsigned>(n);
  }
  return std::max(1u, std::thread::hardware_concurrency() / 2);
}

Runtime::Runtime(unsigned threads) {
  if (threads == 0) threads = default_threads();
  // The io_context is told how many threads run it: with one, it skips waking the others.
  impl_ = std::make_unique<Impl>(threads);
  impl_->guard.emplace(impl_->io.get_executor());
  for (unsigned i = 0; i < threads; ++i) impl_->threads.emplace_back([this] { impl_->io.run(); });
}

Runtime::~Runtime() { stop(); }

void Runtime::stop() {
  if (impl_->stopped) return;
  impl_->stopped = true;
  impl_->guard.reset();
  impl_->io.stop();
  for (auto& t : impl_->threads)
    if (t.joinable()) t.join();
  {
    std::lock_guard lock(impl_->blocking_mu);
    if (impl_->blocking) impl_->blocking->join();
  }
  // Abandoned tasks go now, while what they refer to (the client, the application state)
  // still exists, not when the runtime itself is destroyed after it.
  impl_->io.abandon_pending();
}

asio::io_context& Runtime::io() { return impl_->io; }
asio::any_io_executor Runtime::executor() { return impl_->io.get_executor(); }

asio::any_io_executor Runtime::blocking_executor() {
  std::lock_guard lock(impl_->blocking_mu);
  if (!impl_->blocking) impl_->blocking = std::make_unique<asio::thread_pool>(1);
  return impl_->blocking->get_executor();
}

}  // namespace vuzi
