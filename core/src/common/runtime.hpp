#pragma once
// The process's asynchronous runtime: one io_context driven by its I/O threads for command
// tasks, and, made on first use, one thread for blocking work (flushing files to disk,
// handing a link to the desktop), which never runs on the I/O threads.
#include <boost/asio/any_io_executor.hpp>
#include <memory>

namespace boost::asio {
class io_context;
}  // namespace boost::asio

namespace vuzi {

class Runtime {
 public:
  // threads == 0: the default_threads() below.
  explicit Runtime(unsigned threads = 0);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // How many I/O threads a runtime gets by default: VUZI_RUNTIME_THREADS when it holds a
  // number from 1 to 64, else one per two processors, at least one. The work is network
  // I/O with little computing in between: a task handed from one thread to another costs
  // more than it gains, and the page and the other processes keep the remaining processors.
  static unsigned default_threads();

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
