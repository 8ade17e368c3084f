#include "common/runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <memory>
#include <thread>

namespace vuzi {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// Marks its flag when it goes, the way a task's frame lets go of what it used.
struct Witness {
  std::atomic<bool>* gone;
  ~Witness() { *gone = true; }
};

asio::awaitable<void> wait_long(std::shared_ptr<Witness> w) {
  asio::steady_timer t(co_await asio::this_coro::executor, 60s);
  co_await t.async_wait(asio::use_awaitable);
}

TEST(Runtime, StopDestroysAbandonedTasksBeforeItReturns) {
  std::atomic<bool> task_gone{false}, blocking_done{false};
  Runtime runtime(2);
  asio::co_spawn(runtime.executor(), wait_long(std::make_shared<Witness>(&task_gone)), asio::detached);
  asio::post(runtime.blocking_executor(), [&] {
    std::this_thread::sleep_for(50ms);
    blocking_done = true;
  });
  std::this_thread::sleep_for(50ms);
  runtime.stop();
  // Whatever an abandoned task refers to may be gone right after stop(): the task must be too.
  EXPECT_TRUE(task_gone);
  EXPECT_TRUE(blocking_done) << "blocking work handed over is finished";
}

}  // namespace
}  // namespace vuzi
