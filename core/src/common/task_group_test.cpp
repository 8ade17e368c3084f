/*
 * Tests TaskGroup shutdown on a live runtime: cancel_and_wait must end sleeping tasks promptly and
 * report each as aborted, refuse work spawned afterwards, and give up at its limit when a task
 * blocks its thread instead of awaiting.
 */
#include "common/task_group.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <thread>

#include "common/runtime.hpp"

namespace vuzi {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

asio::awaitable<int> sleep_then(std::chrono::milliseconds d, int value) {
  asio::steady_timer t(co_await asio::this_coro::executor, d);
  co_await t.async_wait(asio::use_awaitable);
  co_return value;
}

asio::awaitable<void> sleep_twice(std::chrono::milliseconds d) {
  // After a cancellation the next wait is not even begun.
  co_await sleep_then(d, 0);
  co_await sleep_then(d, 0);
}

TEST(TaskGroup, ShutdownCancelsRunningTasksAndWaitsForThem) {
  TaskGroup group;
  Runtime runtime{2};
  std::atomic<int> values{0}, aborted{0};
  // A failed task counts as aborted and a finished one adds its value, so `values` shows which
  // tasks finished.
  auto on_value = [&](std::exception_ptr e, int v) { e ? ++aborted : values += v; };
  group.spawn(runtime.executor(), sleep_then(10ms, 5), on_value);
  for (int i = 0; i < 3; ++i) group.spawn(runtime.executor(), sleep_then(60s, 1), on_value);
  group.spawn(runtime.executor(), sleep_twice(60s), [&](std::exception_ptr e) { e ? ++aborted : values += 100; });
  std::this_thread::sleep_for(200ms);  // the short one is done
  EXPECT_EQ(values, 5);
  // Four are left: the three minute-long sleeps and sleep_twice.
  EXPECT_EQ(group.running(), 4u);

  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(group.cancel_and_wait(5s));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  // Each of the four ends with an exception, so none adds to `values`.
  EXPECT_EQ(aborted, 4);
  EXPECT_EQ(group.running(), 0u);
  EXPECT_TRUE(group.stopping());

  // Nothing new starts once the group is stopping.
  std::atomic<bool> refused{false};
  // Its done handler still runs, posted with an operation_canceled error.
  group.spawn(runtime.executor(), sleep_then(1ms, 7), [&](std::exception_ptr e, int) { refused = e != nullptr; });
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(refused);
  EXPECT_EQ(values, 5);
}

TEST(TaskGroup, WaitingGivesUpAtItsLimit) {
  TaskGroup group;
  Runtime runtime{1};
  // A task that ignores cancellation while it blocks its thread.
  group.spawn(runtime.executor(), []() -> asio::awaitable<void> {
    std::this_thread::sleep_for(700ms);
    co_return;
  }(), [](std::exception_ptr) {});
  std::this_thread::sleep_for(50ms);
  // The task sleeps 700 ms without awaiting, so cancellation cannot reach it within 100 ms.
  EXPECT_FALSE(group.cancel_and_wait(100ms));
  // A second call waits until the blocked task ends.
  EXPECT_TRUE(group.cancel_and_wait(5s));
}

}  // namespace
}  // namespace vuzi
