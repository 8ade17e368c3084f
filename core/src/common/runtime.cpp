#include "common/runtime.hpp"

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <optional>
#include <thread>
#include <vector>

namespace vuzi {

namespace asio = boost::asio;

struct Runtime::Impl {
  asio::io_context io;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard;
  std::vector<std::thread> threads;
  // The gateway scan keeps up to 128 ICMP echoes (1.5 s each) waiting at once.
  asio::thread_pool blocking{128};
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
  impl_->blocking.stop();
  impl_->blocking.join();
}

asio::io_context& Runtime::io() { return impl_->io; }
asio::any_io_executor Runtime::executor() { return impl_->io.get_executor(); }
asio::thread_pool& Runtime::blocking_pool() { return impl_->blocking; }

}  // namespace vuzi
