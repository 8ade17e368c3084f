#include "common/runtime.hpp"

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vuzi {

namespace asio = boost::asio;

// The io_context, with its first step of tear-down reachable: shutting its services down
// destroys every handler and coroutine that never ran to its end.
struct Io : asio::io_context {
  void abandon_pending() { shutdown(); }
};

struct Runtime::Impl {
  Io io;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard;
  std::vector<std::thread> threads;
  std::mutex blocking_mu;
  std::unique_ptr<asio::thread_pool> blocking;  // made on first use
  bool stopped = false;
};

Runtime::Runtime(unsigned threads) : impl_(std::make_unique<Impl>()) {
  if (threads == 0) threads = std::max(2u, std::thread::hardware_concurrency());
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
