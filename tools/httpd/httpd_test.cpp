// The small HTTP server on loopback: what it tells its handler about repeated headers,
// and how it behaves when the process is out of descriptors.
#include "httpd.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace vuzi::httpd {
namespace {

class Server {
 public:
  explicit Server(Handler h) {
    port_ = serve(io_, {"127.0.0.1", 0}, std::move(h));
    thread_ = std::thread([this] { io_.run(); });
  }
  ~Server() {
    io_.stop();
    thread_.join();
  }
  unsigned short port() const { return port_; }

 private:
  boost::asio::io_context io_;
  unsigned short port_ = 0;
  std::thread thread_;
};

int connect_to(unsigned short port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
  return fd;
}

// Sends raw request text and reads the whole answer (the server closes after it).
std::string exchange(unsigned short port, const std::string& text) {
  const int fd = connect_to(port);
  if (fd < 0) return {};
  (void)!::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) out.append(buf, std::size_t(n));
  ::close(fd);
  return out;
}

TEST(Httpd, TellsTheHandlerWhichHeadersCameTwice) {
  std::promise<Request> seen;
  Server server([&](Request r) -> boost::asio::awaitable<Response> {
    seen.set_value(r);
    co_return text_response(200, "ok");
  });
  const std::string answer = exchange(server.port(),
                                      "GET /x HTTP/1.1\r\nHost: evil.example\r\nhost: 127.0.0.1\r\nX-One: 1\r\n"
                                      "Connection: close\r\n\r\n");
  EXPECT_NE(answer.find("200 OK"), std::string::npos) << answer;
  Request r = seen.get_future().get();
  EXPECT_TRUE(r.repeated("host"));
  EXPECT_FALSE(r.repeated("x-one"));
  EXPECT_FALSE(r.repeated("origin"));
  EXPECT_EQ(r.header("host"), "127.0.0.1");  // the last one: why repeating must be seen at all
}

// Reads from `fd` until `text` has arrived (true), or the peer closes or stays silent.
bool read_until(int fd, std::string& out, const std::string& text) {
  char buf[4096];
  while (out.find(text) == std::string::npos) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    out.append(buf, std::size_t(n));
  }
  return true;
}

void receive_timeout(int fd, long seconds) {
  timeval wait{seconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
}

// True when the peer closed the connection rather than stayed silent for `seconds`.
bool closed_by_peer(int fd, long seconds) {
  receive_timeout(fd, seconds);
  char byte;
  return ::recv(fd, &byte, 1, 0) == 0;
}

TEST(Httpd, StreamedBodies) {
  // Three pieces, the middle one empty: an empty chunk would end a chunked body early.
  auto handler = [](bool chunked) {
    return [chunked](Request) -> boost::asio::awaitable<Response> {
      Response r;
      r.stream_chunked = chunked;
      r.stream = [](SendPiece send) -> boost::asio::awaitable<void> {
        for (const char* piece : {"first line\n", "", "second line\n"})
          if (!co_await send(piece)) co_return;
      };
      co_return r;
    };
  };
  struct Case {
    const char* what;
    bool chunked;
    std::string request;
    std::string body;  // as it is framed on the wire
    bool stays_open;
  };
  const std::string pieces = "first line\nsecond line\n";
  const std::string framed = "b\r\nfirst line\n\r\nc\r\nsecond line\n\r\n0\r\n\r\n";
  const Case cases[] = {
      {"chunked, HTTP/1.1", true, "GET / HTTP/1.1\r\nHost: x\r\n\r\n", framed, true},
      {"chunked, the peer asks to close", true, "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", framed, false},
      {"chunked asked, an HTTP/1.0 peer", true, "GET / HTTP/1.0\r\nHost: x\r\n\r\n", pieces, false},
      {"up to the end of the connection", false, "GET / HTTP/1.1\r\nHost: x\r\n\r\n", pieces, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Server server(handler(c.chunked));
    const int fd = connect_to(server.port());
    ASSERT_GE(fd, 0);
    receive_timeout(fd, 10);  // only a failing case waits that long
    for (int round = 0; round < (c.stays_open ? 2 : 1); ++round) {
      (void)!::send(fd, c.request.data(), c.request.size(), MSG_NOSIGNAL);
      std::string answer;
      EXPECT_TRUE(read_until(fd, answer, "\r\n\r\n" + c.body)) << answer;
      const bool chunked_head = answer.find("Transfer-Encoding: chunked\r\n") != std::string::npos;
      EXPECT_EQ(chunked_head, c.body == framed) << answer;
      EXPECT_EQ(answer.find("Connection: close\r\n") == std::string::npos, c.stays_open) << answer;
      EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), c.body);
    }
    // A connection meant to close does so at once; one kept open is given a second to show it stays.
    EXPECT_EQ(closed_by_peer(fd, c.stays_open ? 1 : 10), !c.stays_open);
    ::close(fd);
  }
}

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

TEST(Httpd, OutOfDescriptorsTheAcceptLoopWaitsInsteadOfSpinning) {
  Server server([](Request) -> boost::asio::awaitable<Response> { co_return text_response(200, "ok"); });
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(client, 0);
  timeval wait{5, 0};
  ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  // Every descriptor below a low limit taken: the server cannot accept the connection.
  rlimit low = old;
  low.rlim_cur = 128;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> taken;
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(server.port());
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);  // queued by the kernel

  const double before = cpu_seconds();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double used = cpu_seconds() - before;

  for (int fd : taken) ::close(fd);
  setrlimit(RLIMIT_NOFILE, &old);
  // A loop that retries at once uses the whole second; one that waits, next to nothing.
  EXPECT_LT(used, 0.25);
  // Once descriptors are free again the waiting connection is served.
  const std::string request = "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  (void)!::send(client, request.data(), request.size(), MSG_NOSIGNAL);
  std::string out;
  char buf[1024];
  for (ssize_t n; (n = ::recv(client, buf, sizeof buf, 0)) > 0;) out.append(buf, std::size_t(n));
  ::close(client);
  EXPECT_NE(out.find("200 OK"), std::string::npos);
}

}  // namespace
}  // namespace vuzi::httpd
