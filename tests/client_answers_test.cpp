// The device client reading answers from a bare server on loopback: what reading an
// answer costs, however the drone cuts it up.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>

#include "common/runtime.hpp"
#include "device/client.hpp"

namespace vuzi {
namespace {

// Answers every connection with the same bytes, then closes it.
class FixedAnswerServer {
 public:
  explicit FixedAnswerServer(std::string wire) : wire_(std::move(wire)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      throw std::runtime_error("cannot listen on loopback");
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) return;
        char buf[2048];
        (void)!::recv(c, buf, sizeof buf, 0);
        for (std::size_t sent = 0; sent < wire_.size();) {
          const ssize_t n = ::send(c, wire_.data() + sent, wire_.size() - sent, MSG_NOSIGNAL);
          if (n <= 0) break;
          sent += std::size_t(n);
        }
        ::close(c);
      }
    });
  }
  ~FixedAnswerServer() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/cpujson"; }

 private:
  std::string wire_;
  int fd_ = -1;
  unsigned short port_ = 0;
  std::thread thread_;
};

double process_cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::string chunked_answer(std::size_t body_bytes, std::size_t chunk) {
  std::string wire = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
  wire.reserve(body_bytes * 6 + 128);
  char head[24];
  for (std::size_t i = 0; i < body_bytes; i += chunk) {
    const std::size_t n = std::min(chunk, body_bytes - i);
    wire.append(head, std::size_t(std::snprintf(head, sizeof head, "%zx\r\n", n)));
    wire.append(n, 'w');
    wire += "\r\n";
  }
  return wire + "0\r\n\r\n";
}

TEST(ClientAnswers, AnAnswerInOneByteChunksCostsLittleToRead) {
  // Nearly the largest answer the client takes, one byte per chunk: 48 MB on the wire.
  // Read in 512-byte pieces and parsed at a fixed price per chunk, it took 1.5 to 2
  // CPU-seconds; decoded in one pass over 64 KiB reads, about a tenth of a second.
  const std::size_t body_bytes = 8'000'000;
  FixedAnswerServer server(chunked_answer(body_bytes, 1));
  Runtime runtime{2};
  auto client = device::make_http_client(device::Millis(20000));
  const double before = process_cpu_seconds();
  auto r = boost::asio::co_spawn(runtime.io(), client->get(server.url()), boost::asio::use_future).get();
  const double used = process_cpu_seconds() - before;
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->body, std::string(body_bytes, 'w'));
  EXPECT_LT(used, 0.6);
}

TEST(ClientAnswers, EveryChunkSizeGivesTheSameBody) {
  Runtime runtime{2};
  auto client = device::make_http_client(device::Millis(20000));
  const std::size_t body_bytes = 200'000;
  for (std::size_t chunk : {std::size_t(1), std::size_t(7), std::size_t(4096), std::size_t(65536), body_bytes}) {
    SCOPED_TRACE(chunk);
    FixedAnswerServer server(chunked_answer(body_bytes, chunk));
    auto r = boost::asio::co_spawn(runtime.io(), client->get(server.url()), boost::asio::use_future).get();
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->body.size(), body_bytes);
  }
  // Past the cap, and cut short: the client's own texts.
  FixedAnswerServer big(chunked_answer(device::kMaxAnswerBytes + 1, 65536));
  auto r = boost::asio::co_spawn(runtime.io(), client->get(big.url()), boost::asio::use_future).get();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "answer too large");
  std::string cut = chunked_answer(1000, 100);
  cut.resize(cut.size() - 20);
  FixedAnswerServer short_one(cut);
  auto s = boost::asio::co_spawn(runtime.io(), client->get(short_one.url()), boost::asio::use_future).get();
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "invalid HTTP answer: partial message");
}

TEST(ClientAnswers, EveryBodySizeAroundTheFirstReadGivesTheSameBody) {
  // The first read takes a few KiB, header and all; a body that does not fit gets the full
  // read size. Each size on either side of those steps, with its length given and without
  // (the body ending with the connection).
  Runtime runtime{2};
  auto client = device::make_http_client(device::Millis(20000));
  for (const std::size_t body_bytes : {std::size_t(0), std::size_t(1), std::size_t(4000), std::size_t(4096),
                                        std::size_t(4097), std::size_t(65536), std::size_t(65537),
                                        std::size_t(1'000'000)}) {
    for (const bool with_length : {true, false}) {
      SCOPED_TRACE(std::to_string(body_bytes) + (with_length ? " with its length" : " to the close"));
      std::string body(body_bytes, 'x');
      for (std::size_t i = 0; i < body_bytes; i += 997) body[i] = char('a' + i % 26);
      const std::string head = with_length ? "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body_bytes) + "\r\n\r\n"
                                           : std::string("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
      FixedAnswerServer server(head + body);
      auto r = boost::asio::co_spawn(runtime.io(), client->get(server.url()), boost::asio::use_future).get();
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(r->status, 200u);
      EXPECT_TRUE(r->body == body) << "a body of " << r->body.size() << " bytes";
    }
  }
}

}  // namespace
}  // namespace vuzi
