#pragma once
// A counting permit pool for the sweeps: at most n holders at once, waiters served in
// arrival order. Asio-heavy; include only from discovery's .cpp files.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>

namespace vuzi::discovery {

class PermitPool {
 public:
  PermitPool(boost::asio::any_io_executor ex, std::size_t n) : slots_(ex, n) {}
  // A permit is a message in the channel's buffer; a full buffer makes acquirers wait.
  boost::asio::awaitable<void> acquire() {
    co_await slots_.async_send(boost::system::error_code{}, boost::asio::use_awaitable);
  }
  void release() {
    slots_.try_receive([](boost::system::error_code) {});
  }

 private:
  boost::asio::experimental::concurrent_channel<void(boost::system::error_code)> slots_;
};

}  // namespace vuzi::discovery
