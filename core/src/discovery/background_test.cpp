// list_drones' background work (the gateway scan, the follow-up probe and the probes of
// their sweeps) runs in the task group it is given, and ends when the group is shut down.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/json/value.hpp>
#include <chrono>
#include <thread>

#include "common/runtime.hpp"
#include "common/task_group.hpp"
#include "test_support.hpp"
#include "discovery/list_drones.hpp"

namespace vuzi::discovery {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

TEST(BackgroundWork, EndsWhenTheTaskGroupShutsDown) {
  TaskGroup tasks;
  Runtime runtime{2};
  Discovery d;
  ProbeEnv env;
  env.executor = runtime.executor();
  env.tasks = &tasks;
  // One adapter network whose hosts all refuse; gateways that take a minute to answer.
  env.tables = [] { return SystemTables{{AdapterAddress{2, (10u << 24) | (1u << 16) | (2u << 8) | 5u, 24, true}}, {}}; };
  env.connect = [](std::string, std::uint16_t, device::Millis) -> asio::awaitable<device::ConnectResult> {
    co_return device::ConnectResult{device::ConnectOutcome::Refused, device::Millis{0}};
  };
  env.echo = [](Ipv4) -> asio::awaitable<bool> {
    asio::steady_timer t(co_await asio::this_coro::executor, 60s);
    co_await t.async_wait(asio::use_awaitable);
    co_return true;
  };
  env.sweep_client = [] {
    return std::make_shared<vuzi::testing::FakeClient>([](const device::HttpRequest&) { return vuzi::testing::transport_error(); });
  };

  auto answer = asio::co_spawn(asio::make_strand(runtime.executor()), list_drones(d, env, {}), asio::use_future).get();
  EXPECT_EQ(answer.at("subnets").as_array().size(), 1u);
  {
    std::lock_guard lock(d.mu);
    EXPECT_TRUE(d.state.gateway_running);
  }
  EXPECT_GT(tasks.running(), 0u);

  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(tasks.cancel_and_wait(10s));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  std::lock_guard lock(d.mu);
  EXPECT_FALSE(d.state.gateway_running) << "a task clears its own running flag, however it ends";
  EXPECT_FALSE(d.state.followup_running);
}

}  // namespace
}  // namespace vuzi::discovery
