// The device client against a real server on loopback: what it sends, its time limits,
// its cap on the answer size, and how it keeps connections open between requests.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "common/runtime.hpp"
#include "device/client.hpp"
#include "httpd.hpp"

namespace vuzi {
namespace {

using device::Millis;

class ClientLoopback : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = httpd::serve(runtime_.io(), {"127.0.0.1", 0}, [this](httpd::Request req) -> boost::asio::awaitable<httpd::Response> {
      {
        std::lock_guard l(mu_);
        seen_.push_back(req);
      }
      if (req.path == "/slow") {
        httpd::Response r = httpd::text_response(200, "late");
        r.delay = Millis(400);
        co_return r;
      }
      if (req.path == "/big") co_return httpd::text_response(200, std::string(device::kMaxAnswerBytes + 1, 'x'));
      if (req.path == "/teapot") co_return httpd::text_response(418, "short and stout");
      if (req.path == "/bye") {
        httpd::Response r = httpd::text_response(200, "bye");
        r.close = true;  // answers with "Connection: close"
        co_return r;
      }
      co_return httpd::text_response(200, "echo:" + req.body);
    });
  }

  device::HttpResult send(device::HttpRequest req, Millis default_limit = Millis(2000)) {
    auto client = device::make_http_client(default_limit);
    return send_with(*client, std::move(req));
  }
  device::HttpResult send_with(device::DeviceClient& client, device::HttpRequest req) {
    auto fut = boost::asio::co_spawn(runtime_.io(), client.send(std::move(req)), boost::asio::use_future);
    return fut.get();
  }
  std::string url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // The client port of every request seen so far, in order: one port, one connection.
  std::vector<unsigned short> ports() {
    std::lock_guard l(mu_);
    std::vector<unsigned short> out;
    for (const auto& r : seen_) out.push_back(r.remote_port);
    return out;
  }

  Runtime runtime_{2};
  unsigned short port_ = 0;
  std::mutex mu_;
  std::vector<httpd::Request> seen_;
};

TEST_F(ClientLoopback, SendsNoHeadersOfItsOwn) {
  auto r = send({device::Method::Get, url("/hkey?x=1"), std::nullopt, {}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->status, 200u);
  std::lock_guard l(mu_);
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].target, "/hkey?x=1");
  std::vector<std::string> names;
  for (auto& [k, v] : seen_[0].headers) names.push_back(k);
  EXPECT_EQ(names, std::vector<std::string>{"host"});
}

TEST_F(ClientLoopback, PostCarriesTheBodyWithItsLength) {
  auto r = send({device::Method::Post, url("/setlocals"), std::nullopt, "a=1\nb=2\n"});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->body, "echo:a=1\nb=2\n");
  std::lock_guard l(mu_);
  EXPECT_EQ(seen_.at(0).header("content-length"), "8");
  EXPECT_EQ(seen_.at(0).header("content-type"), "");
}

TEST_F(ClientLoopback, AnyStatusIsAnAnswer) {
  auto r = send({device::Method::Get, url("/teapot"), std::nullopt, {}});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->status, 418u);
  EXPECT_EQ(r->body, "short and stout");
}

TEST_F(ClientLoopback, TimeLimits) {
  // The request's own limit replaces the client's; the client's applies otherwise.
  struct Case {
    std::optional<Millis> own;
    Millis client_default;
    bool ok;
  } cases[] = {
      {Millis(100), Millis(5000), false},
      {Millis(2000), Millis(100), true},
      {std::nullopt, Millis(100), false},
      {std::nullopt, Millis(2000), true},
  };
  for (const auto& c : cases) {
    auto start = std::chrono::steady_clock::now();
    auto r = send({device::Method::Get, url("/slow"), c.own, {}}, c.client_default);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.ok(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(r.error(), "operation timed out");
      EXPECT_LT(took, Millis(390));
    }
  }
}

TEST_F(ClientLoopback, CapsTheAnswerSize) {
  auto r = send({device::Method::Get, url("/big"), std::nullopt, {}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "answer too large");
}

TEST_F(ClientLoopback, RefusedConnectionHasTheClientsText) {
  // A port nobody listens on: bind one, note it, close it.
  auto r = send({device::Method::Get, "http://127.0.0.1:1/x", std::nullopt, {}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "connection refused");
}

TEST_F(ClientLoopback, ConnectOutcomes) {
  auto ok = boost::asio::co_spawn(runtime_.io(), device::tcp_connect("127.0.0.1", port_, Millis(1000)),
                                  boost::asio::use_future).get();
  EXPECT_EQ(ok.outcome, device::ConnectOutcome::Connected);
  auto refused = boost::asio::co_spawn(runtime_.io(), device::tcp_connect("127.0.0.1", 1, Millis(1000)),
                                       boost::asio::use_future).get();
  EXPECT_EQ(refused.outcome, device::ConnectOutcome::Refused);
}

TEST_F(ClientLoopback, KeepsConnectionsOpenBetweenRequests) {
  using device::Method;
  auto client = device::make_http_client(Millis(2000));
  auto get = [&](const std::string& path) { return send_with(*client, {Method::Get, url(path), std::nullopt, {}}); };
  // Two GETs, a POST (always on a new connection), a GET after it, an answer that says
  // "Connection: close", and a GET after that.
  ASSERT_TRUE(get("/a").ok());
  ASSERT_TRUE(get("/b").ok());
  ASSERT_TRUE(send_with(*client, {Method::Post, url("/c"), std::nullopt, "x"}).ok());
  ASSERT_TRUE(get("/d").ok());
  ASSERT_TRUE(get("/bye").ok());
  auto last = get("/e");
  ASSERT_TRUE(last.ok()) << last.error();
  EXPECT_EQ(last->body, "echo:");
  auto p = ports();
  ASSERT_EQ(p.size(), 6u);
  EXPECT_EQ(p[1], p[0]) << "the second GET reuses the first one's connection";
  EXPECT_NE(p[2], p[0]) << "a POST takes a new connection";
  EXPECT_TRUE(p[3] == p[0] || p[3] == p[2]) << "a GET after it reuses a kept one";
  EXPECT_EQ(p[4], p[3]);
  EXPECT_NE(p[5], p[4]) << "a connection the server closed is not used again";
}

TEST_F(ClientLoopback, KeepsAtMostTwoConnectionsPerHost) {
  // Each kept connection is a descriptor held for a drone: a fleet of thousands must not
  // hold more than the two a poll asks for at once.
  auto client = device::make_http_client(Millis(2000));
  auto batch = [&] {
    std::vector<std::future<device::HttpResult>> answers;
    for (int i = 0; i < 6; ++i)
      answers.push_back(boost::asio::co_spawn(runtime_.io(), client->send({device::Method::Get, url("/slow"), std::nullopt, {}}),
                                              boost::asio::use_future));
    for (auto& a : answers) ASSERT_TRUE(a.get().ok());
  };
  batch();
  auto first = ports();
  ASSERT_EQ(std::set<unsigned short>(first.begin(), first.end()).size(), 6u) << "six at once, six connections";
  batch();
  auto all = ports();
  const std::set<unsigned short> before(first.begin(), first.end());
  std::size_t reused = 0;
  for (std::size_t i = first.size(); i < all.size(); ++i) reused += before.count(all[i]);
  EXPECT_EQ(reused, 2u);
}

TEST_F(ClientLoopback, OneCapOverEveryHostReopensOnDemand) {
  // A second host: the same server's answers on another port.
  const unsigned short other = httpd::serve(runtime_.io(), {"127.0.0.1", 0}, [this](httpd::Request req) -> boost::asio::awaitable<httpd::Response> {
    {
      std::lock_guard l(mu_);
      seen_.push_back(req);
    }
    co_return httpd::text_response(200, "other");
  });
  const std::string b = "http://127.0.0.1:" + std::to_string(other) + "/b";
  auto client = device::make_http_client(Millis(2000), {.total = 1, .per_host = 2, .idle = std::chrono::seconds(90)});
  auto get = [&](const std::string& u) { return send_with(*client, {device::Method::Get, u, std::nullopt, {}}); };
  ASSERT_TRUE(get(url("/a")).ok());
  ASSERT_TRUE(get(url("/a")).ok());
  ASSERT_TRUE(get(b).ok());  // the pool is full: the first host's connection is closed
  auto again = get(url("/a"));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->body, "echo:");
  ASSERT_TRUE(get(b).ok());
  auto p = ports();
  ASSERT_EQ(p.size(), 5u);
  EXPECT_EQ(p[1], p[0]) << "kept while the cap allows";
  EXPECT_NE(p[3], p[0]) << "the closed connection is opened anew when its host is asked again";
  EXPECT_NE(p[4], p[2]) << "which in turn closed the second host's";
}

TEST_F(ClientLoopback, ClientsDoNotShareConnections) {
  auto a = device::make_http_client(Millis(2000));
  auto b = device::make_http_client(Millis(2000));
  ASSERT_TRUE(send_with(*a, {device::Method::Get, url("/a"), std::nullopt, {}}).ok());
  ASSERT_TRUE(send_with(*b, {device::Method::Get, url("/b"), std::nullopt, {}}).ok());
  auto p = ports();
  EXPECT_NE(p.at(0), p.at(1));
}

// A bare HTTP server that keeps each connection open after its answer without saying it
// will close it, then closes it at a point of the test's choosing: right after the answer,
// or when the next request on it arrives. Counts the connections it accepted.
class ClosingServer {
 public:
  enum class CloseWhen { AfterAnswer, OnNextRequest };
  explicit ClosingServer(CloseWhen when) : when_(when) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      throw std::runtime_error("cannot listen on loopback");
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~ClosingServer() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }
  unsigned short port() const { return port_; }
  int connections() const { return connections_; }

 private:
  // Reads up to the end of one request head; false when the peer closed first.
  static bool read_head(int c) {
    std::string got;
    char buf[512];
    while (got.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) return false;
      got.append(buf, std::size_t(n));
    }
    return true;
  }
  void serve() {
    for (;;) {
      const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) return;
      ++connections_;
      if (read_head(c)) {
        static const char kAnswer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
        (void)!::send(c, kAnswer, sizeof kAnswer - 1, MSG_NOSIGNAL);
        if (when_ == CloseWhen::OnNextRequest) read_head(c);
      }
      ::close(c);
    }
  }

  CloseWhen when_;
  int fd_ = -1;
  unsigned short port_ = 0;
  std::atomic<int> connections_{0};
  std::thread thread_;
};

TEST(ClientKeptConnections, AConnectionClosedByTheServerCostsNoRequest) {
  // Closed while idle: seen before it is used. Closed as the next request arrives: the
  // request goes again on a new connection. Either way each GET is answered.
  for (auto when : {ClosingServer::CloseWhen::AfterAnswer, ClosingServer::CloseWhen::OnNextRequest}) {
    ClosingServer server(when);
    Runtime runtime{2};
    auto client = device::make_http_client(Millis(2000));
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/cpujson";
    for (int i = 0; i < 3; ++i) {
      if (when == ClosingServer::CloseWhen::AfterAnswer) std::this_thread::sleep_for(Millis(50));
      auto r = boost::asio::co_spawn(runtime.io(), client->get(url), boost::asio::use_future).get();
      ASSERT_TRUE(r.ok()) << "request " << i << ": " << r.error();
      EXPECT_EQ(r->body, "ok");
    }
    EXPECT_EQ(server.connections(), 3);
  }
}

}  // namespace
}  // namespace vuzi
