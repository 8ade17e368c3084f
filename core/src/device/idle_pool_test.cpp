#include "device/idle_pool.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>

#include <map>
#include <string>
#include <vector>

namespace vuzi::device {
namespace {

using namespace std::chrono_literals;
using Socket = IdleConnection::Socket;

// The pool's end of a pair as the client would keep it: a socket registered with a runtime.
IdleConnection kept(boost::asio::io_context& io, int fd,
                    std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now()) {
  Socket s(io);
  s.assign(boost::asio::ip::tcp::v4(), fd);
  return IdleConnection(std::move(s), since);
}

// One connection as a socket pair: the pool holds one end, the test watches the other and
// sees the pool close its end as end-of-file.
struct Pair {
  int ours = -1, peer = -1;
  Pair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
      ours = fds[0];
      peer = fds[1];
    }
  }
  ~Pair() {
    if (peer >= 0) ::close(peer);
  }
  bool closed_by_pool() const {
    char byte;
    return ::recv(peer, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
  }
};

// A step of a scenario: keep connection `id` for `key`, take one for `key` out (expecting
// connection `id`, or none for -1), or let the peer of `id` close it.
struct Step {
  enum Kind { In, Out, PeerCloses } kind;
  std::string key;
  int id;
};

struct Case {
  const char* name;
  IdlePool::Limits limits;
  std::vector<Step> steps;
  std::vector<int> closed;  // connections the pool closed by the end, in id order
  std::size_t size;         // connections kept at the end
};

TEST(IdlePool, Scenarios) {
  const IdlePool::Limits cap2{.total = 2, .per_host = 2, .idle = 90s};
  const Case cases[] = {
      {"under the cap nothing is closed", cap2, {{Step::In, "a", 0}, {Step::In, "b", 1}}, {}, 2},
      {"the cap reached closes the least recently used",
       cap2,
       {{Step::In, "a", 0}, {Step::In, "b", 1}, {Step::In, "c", 2}},
       {0},
       2},
      {"a connection used again becomes the most recent",
       cap2,
       {{Step::In, "a", 0}, {Step::In, "b", 1}, {Step::Out, "a", 0}, {Step::In, "a", 0}, {Step::In, "c", 2}},
       {1},
       2},
      {"a closed connection's host gets none and opens anew",
       cap2,
       {{Step::In, "a", 0}, {Step::In, "b", 1}, {Step::In, "c", 2}, {Step::Out, "a", -1}, {Step::Out, "c", 2}},
       {0},
       1},
      {"more than the per-host cap closes that host's oldest",
       {.total = 10, .per_host = 2, .idle = 90s},
       {{Step::In, "a", 0}, {Step::In, "a", 1}, {Step::In, "b", 2}, {Step::In, "a", 3}},
       {0},
       3},
      {"the newest of a host is handed out first",
       {.total = 10, .per_host = 2, .idle = 90s},
       {{Step::In, "a", 0}, {Step::In, "a", 1}, {Step::Out, "a", 1}, {Step::Out, "a", 0}, {Step::Out, "a", -1}},
       {},
       0},
      {"one the peer closed is dropped, not handed out",
       cap2,
       {{Step::In, "a", 0}, {Step::In, "a", 1}, {Step::PeerCloses, "a", 1}, {Step::Out, "a", 0}},
       {},
       0},
      {"one idle past the limit is not handed out",
       {.total = 2, .per_host = 2, .idle = 0s},
       {{Step::In, "a", 0}, {Step::Out, "a", -1}},
       {0},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boost::asio::io_context io;  // outlives the pool and the connections taken out of it
    std::map<int, Pair> pairs;
    std::map<int, int> fd_to_id;
    IdlePool pool(c.limits);
    std::map<int, IdleConnection> out;  // connections taken out and not yet given back
    for (const auto& s : c.steps) {
      switch (s.kind) {
        case Step::In: {
          auto it = out.find(s.id);
          if (it != out.end()) {
            pool.checkin(s.key, std::move(it->second));
            out.erase(it);
          } else {
            Pair& p = pairs[s.id];
            ASSERT_GE(p.ours, 0);
            fd_to_id[p.ours] = s.id;
            // Made a moment ago, so that a zero idle limit has passed by the next step.
            pool.checkin(s.key, kept(io, p.ours, std::chrono::steady_clock::now() - 1ms));
          }
          break;
        }
        case Step::Out: {
          auto got = pool.checkout(s.key);
          if (s.id < 0) {
            EXPECT_FALSE(got.has_value());
          } else {
            ASSERT_TRUE(got.has_value());
            Socket socket = got->take();
            EXPECT_EQ(fd_to_id[socket.native_handle()], s.id);
            out.emplace(s.id, IdleConnection(std::move(socket)));
          }
          break;
        }
        case Step::PeerCloses: {
          ::close(pairs[s.id].peer);
          pairs[s.id].peer = -1;
          break;
        }
      }
    }
    std::vector<int> closed;
    for (auto& [id, p] : pairs)
      if (p.peer >= 0 && !out.contains(id) && p.closed_by_pool()) closed.push_back(id);
    EXPECT_EQ(closed, c.closed);
    EXPECT_EQ(pool.size(), c.size);
  }
}

TEST(IdlePool, DropClosesEveryConnectionOfTheHost) {
  Pair a0, a1, b0;
  boost::asio::io_context io;
  IdlePool pool({.total = 10, .per_host = 2, .idle = 90s});
  pool.checkin("a", kept(io, a0.ours));
  pool.checkin("a", kept(io, a1.ours));
  pool.checkin("b", kept(io, b0.ours));
  pool.drop("a");
  EXPECT_TRUE(a0.closed_by_pool());
  EXPECT_TRUE(a1.closed_by_pool());
  EXPECT_FALSE(b0.closed_by_pool());
  EXPECT_EQ(pool.size(), 1u);
  EXPECT_FALSE(pool.checkout("a").has_value());
  EXPECT_TRUE(pool.checkout("b").has_value());
}

}  // namespace
}  // namespace vuzi::device
