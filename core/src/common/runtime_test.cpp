#include "common/runtime.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <cstdlib>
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

void set_threads(const char* value) {  // nullptr: unset
#ifdef _WIN32
  _putenv_s("VUZI_RUNTIME_THREADS", value ? value : "");  // empty unsets it there
#else
  if (value) ::setenv("VUZI_RUNTIME_THREADS", value, 1);
  else ::unsetenv("VUZI_RUNTIME_THREADS");
#endif
}

TEST(Runtime, DefaultThreads) {
  const unsigned machine = std::max(1u, std::thread::hardware_concurrency() / 2);
  struct Case {
    const char* set;  // nullptr: unset
    unsigned threads;
  };
  const Case cases[] = {
      {nullptr, machine}, {"1", 1}, {"4", 4}, {"64", 64}, {"0", machine}, {"65", machine},
      {"-2", machine},    {"", machine}, {"3x", machine}, {" 2", 2}, {"two", machine},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set ? c.set : "unset");
    set_threads(c.set);
    EXPECT_EQ(Runtime::default_threads(), c.threads);
  }
  set_threads(nullptr);
}

}  // namespace
}  // namespace vuzi
