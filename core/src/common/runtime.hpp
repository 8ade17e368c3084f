#pragma once
// The process's asynchronous runtime: one io_context driven by a few threads for command
// tasks, and, made on first use, one thread for blocking file work (flushing files to
// disk), which never runs on the I/O threads.
#include <boost/asio/any_io_executor.hpp>
#include <memory>

namespace boost::asio {
class io_context;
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
  // Where blocking work goes; its thread starts with the first use.
  boost::asio::any_io_executor blocking_executor();

  // Stops the threads; pending tasks are abandoned, and destroyed before stop() returns.
  // Blocking work already handed over is finished first.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vuzi
