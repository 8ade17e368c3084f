/*
 * Gives unit tests two helpers. run_sync drives one awaitable to completion on a fresh io_context
 * and returns its value, or rethrows its exception through the future. FakeClient stands in for a
 * DeviceClient: it answers each request from a handler and keeps every request for later
 * inspection.
 */
#pragma once
// Helpers for unit tests: run a coroutine to completion, and a scripted device client.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "device/client.hpp"

namespace vuzi::testing {

template <class T>
T run_sync(boost::asio::awaitable<T> aw) {
  boost::asio::io_context io;
  auto fut = boost::asio::co_spawn(io, std::move(aw), boost::asio::use_future);
  io.run();
  return fut.get();
}

// Answers requests from a handler; records every request it saw.
class FakeClient final : public device::DeviceClient {
 public:
  struct Reply {
    device::HttpResult result;
    device::Millis delay{0};
  };
  using Handler = std::function<Reply(const device::HttpRequest&)>;
  explicit FakeClient(Handler h) : handler_(std::move(h)) {}

  boost::asio::awaitable<device::HttpResult> send(device::HttpRequest request) override {
    // The request is logged and the handler called under one lock, so concurrent sends are
    // recorded in the order the handler saw them.
    Reply reply = [&] {
      std::lock_guard lock(mu_);
      requests_.push_back(request);
      return handler_(request);
    }();
    // A positive delay waits on a timer on the coroutine's own executor before answering, so tests
    // can make a device slow.
    if (reply.delay.count() > 0) {
      boost::asio::steady_timer t(co_await boost::asio::this_coro::executor, reply.delay);
      co_await t.async_wait(boost::asio::use_awaitable);
    }
    co_return reply.result;
  }

  // Returns a copy, so callers can read it while sends go on.
  std::vector<device::HttpRequest> requests() const {
    std::lock_guard lock(mu_);
    return requests_;
  }

 private:
  Handler handler_;
  mutable std::mutex mu_;
  std::vector<device::HttpRequest> requests_;
};

inline FakeClient::Reply answer(unsigned status, std::string body, device::Millis delay = device::Millis{0}) {
  return {device::HttpAnswer{status, std::move(body)}, delay};
}
inline FakeClient::Reply transport_error(std::string text = "operation timed out") {
  return {fail(std::move(text)), device::Millis{0}};
}

}  // namespace vuzi::testing
