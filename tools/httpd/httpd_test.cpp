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
