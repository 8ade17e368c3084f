#pragma once
// The process's asynchronous runtime: one io_context driven by a few threads for
// command tasks, and a separate pool for blocking system calls (ICMP echo).
#include <boost/asio/any_io_executor.hpp>
#include <memory>

namespace boost::asio {
class io_context;
class thread_pool;
}  // namespace boost::asio

namespace vuzi {

class Runtime {
 public:
  // threads == 0: one per processor, at least two.
  explicit Runtime(unsigned threads = 0);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  boost::asio::io_context& io();
  boost::asio::any_io_executor executor();
  boost::asio::thread_pool& blocking_pool();

  // Stops the threads; pending tasks are abandoned.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vuzi
