// The device client against a real server on loopback: what it sends, its time limits,
// and its cap on the answer size.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <mutex>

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
      co_return httpd::text_response(200, "echo:" + req.body);
    });
  }

  device::HttpResult send(device::HttpRequest req, Millis default_limit = Millis(2000)) {
    auto client = device::make_http_client(default_limit);
    auto fut = boost::asio::co_spawn(runtime_.io(), client->send(std::move(req)), boost::asio::use_future);
    return fut.get();
  }
  std::string url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(port_) + path; }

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

}  // namespace
}  // namespace vuzi
