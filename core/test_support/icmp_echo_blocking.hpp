#pragma once
// The ICMP echo run to its end on the calling thread, for tests that ask a lab host
// directly: its sockets belong to the calling thread's network namespace.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "discovery/system_tables.hpp"

namespace vuzi::discovery {

inline bool icmp_echo_blocking(Ipv4 target, std::chrono::milliseconds limit = kEchoLimit) {
  boost::asio::io_context io;
  auto answered = boost::asio::co_spawn(io, icmp_echo(target, limit), boost::asio::use_future);
  io.run();
  return answered.get();
}

}  // namespace vuzi::discovery
