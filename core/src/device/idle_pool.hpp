#pragma once
// Connections kept open between requests (HTTP/1.1 keep-alive), for the whole client at
// once. A fleet of thousands must not hold a descriptor per drone for as long as the
// program runs: the pool has one cap over every host, and when a connection comes back to
// a full pool the one left unused the longest is closed. A request to a host whose
// connection was closed that way simply opens a new one.
#include <chrono>
#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/native_socket.hpp"

namespace vuzi::device {

// An open connection as the socket that last used it, still registered with its runtime
// and on its executor: the next request on it takes it as it is, without handing the
// descriptor to the runtime again. Closed when destroyed, so whoever holds the pool must
// let it go before the runtime the sockets belong to is destroyed.
class IdleConnection {
 public:
  using Socket = boost::asio::ip::tcp::socket;
  explicit IdleConnection(Socket socket, std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now())
      : socket_(std::move(socket)), since_(since) {}

  bool expired(std::chrono::steady_clock::time_point now, std::chrono::steady_clock::duration limit) const {
    return now - since_ > limit;
  }
  // Still usable: open, and nothing unasked-for (not even the peer's close) waiting on it.
  bool still_open() { return socket_.is_open() && native_socket_idle(socket_.native_handle()); }
  // Gives the socket up to the caller.
  Socket take() { return std::move(socket_); }

 private:
  Socket socket_;
  std::chrono::steady_clock::time_point since_;
};

class IdlePool {
 public:
  struct Limits {
    std::size_t total = 256;      // kept connections over every host together
    std::size_t per_host = 2;     // a poll asks one host for two answers at once
    std::chrono::steady_clock::duration idle = std::chrono::seconds(90);
  };
  explicit IdlePool(Limits limits) : limits_(limits) {}
  IdlePool(const IdlePool&) = delete;
  IdlePool& operator=(const IdlePool&) = delete;

  // The most recently kept connection to `key` that is still usable, if any.
  std::optional<IdleConnection> checkout(const std::string& key);
  // Keeps `c` for the next request to `key`, closing whatever goes over the limits.
  void checkin(const std::string& key, IdleConnection c);
  // Closes every connection kept for `key`.
  void drop(const std::string& key);
  std::size_t size() const;

 private:
  struct Entry {
    std::string key;
    IdleConnection connection;
  };
  using Order = std::list<Entry>;  // least recently used first

  void erase(Order::iterator it);  // with the lock held
  void forget_expired(std::chrono::steady_clock::time_point now);

  Limits limits_;
  mutable std::mutex mu_;
  Order order_;
  std::unordered_map<std::string, std::vector<Order::iterator>> by_key_;  // oldest first
  std::chrono::steady_clock::time_point last_sweep_{};
};

}  // namespace vuzi::device
