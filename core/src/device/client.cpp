#include "device/client.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/url/parse.hpp>

#include "device/address.hpp"

namespace vuzi::device {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;

namespace {

constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);

std::string describe(const boost::system::error_code& ec) {
  if (ec == beast::error::timeout || ec == asio::error::timed_out) return "operation timed out";
  if (ec == asio::error::connection_refused) return "connection refused";
  if (ec == asio::error::connection_reset) return "connection reset by peer";
  if (ec == asio::error::host_not_found || ec == asio::error::host_not_found_try_again)
    return "host name not found";
  if (ec == asio::error::network_unreachable) return "network is unreachable";
  if (ec == asio::error::host_unreachable) return "no route to host";
  if (ec == http::error::body_limit || ec == http::error::buffer_overflow) return "answer too large";
  if (ec == http::error::end_of_stream || ec == asio::error::eof)
    return "connection closed before a complete answer";
  if (std::string_view(ec.category().name()) == "beast.http") return "invalid HTTP answer: " + ec.message();
  std::string m = ec.message();
  for (auto& c : m) c = char(std::tolower(static_cast<unsigned char>(c)));
  return m;
}

class HttpClient final : public DeviceClient {
 public:
  explicit HttpClient(Millis limit) : default_limit_(limit) {}

  asio::awaitable<HttpResult> send(HttpRequest req) override {
    // A Beast stream, its timer included, must only ever be touched by one thread at a
    // time, and the runtime runs handlers on several: the whole exchange runs on a strand
    // of its own, whatever executor the caller is on.
    auto ex = co_await asio::this_coro::executor;
    auto task = asio::co_spawn(asio::make_strand(ex), exchange(std::move(req)), asio::use_awaitable);
    co_return co_await std::move(task);
  }

 private:
  asio::awaitable<HttpResult> exchange(HttpRequest req) {
    const auto limit = req.limit.value_or(default_limit_);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto ex = co_await asio::this_coro::executor;  // the exchange's strand

    auto parsed = boost::urls::parse_uri(req.url);
    if (!parsed || parsed->scheme() != "http" || !parsed->has_authority())
      co_return fail("invalid request address");
    const auto& url = *parsed;
    std::string host;
    std::string host_header(url.encoded_host_and_port());
    tcp::resolver::results_type endpoints;
    unsigned short port = url.has_port() ? url.port_number() : 80;
    if (url.has_port() && url.port_number() == 0 && url.port() != "0") co_return fail("invalid port");

    std::vector<tcp::endpoint> eps;
    switch (url.host_type()) {
      case boost::urls::host_type::ipv4:
        eps.emplace_back(asio::ip::make_address_v4(url.host_ipv4_address().to_bytes()), port);
        break;
      case boost::urls::host_type::ipv6:
        eps.emplace_back(asio::ip::make_address_v6(url.host_ipv6_address().to_bytes()), port);
        break;
      case boost::urls::host_type::name: {
        host = url.host();
        tcp::resolver resolver(ex);
        asio::steady_timer timer(ex, deadline);
        auto r = co_await (resolver.async_resolve(host, std::to_string(port), tuple_awaitable) ||
                           timer.async_wait(tuple_awaitable));
        if (r.index() == 1) co_return fail(describe(beast::error::timeout));
        auto [ec, results] = std::get<0>(std::move(r));
        if (ec) co_return fail(describe(ec));
        for (auto& e : results) eps.push_back(e.endpoint());
        break;
      }
      default:
        co_return fail("invalid request address");
    }
    if (eps.empty()) co_return fail(describe(asio::error::host_not_found));

    // Once the deadline has passed, whatever error the cut-off step reports is a time-out.
    auto failed = [&](const boost::system::error_code& ec) {
      return fail(std::chrono::steady_clock::now() >= deadline ? describe(beast::error::timeout) : describe(ec));
    };
    beast::tcp_stream stream(ex);
    stream.expires_at(deadline);
    if (auto [ec, ep] = co_await stream.async_connect(eps, tuple_awaitable); ec) co_return failed(ec);

    std::string target(url.encoded_target());
    if (target.empty() || target[0] != '/') target.insert(0, "/");
    http::request<http::string_body> request{req.method == Method::Post ? http::verb::post : http::verb::get,
                                             target, 11};
    request.set(http::field::host, host_header);
    if (req.method == Method::Post) {
      request.body() = std::move(req.body);
      request.prepare_payload();
    }
    if (auto [ec, n] = co_await http::async_write(stream, request, tuple_awaitable); ec) co_return failed(ec);

    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(kMaxAnswerBytes);
    if (auto [ec, n] = co_await http::async_read(stream, buffer, parser, tuple_awaitable); ec) co_return failed(ec);
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    auto& res = parser.get();
    co_return HttpAnswer{res.result_int(), std::move(res.body())};
  }

  Millis default_limit_;
};

}  // namespace

asio::awaitable<HttpResult> DeviceClient::get(std::string url, std::optional<Millis> limit) {
  // A named request: GCC 12 may destroy a temporary argument of a co_await twice.
  HttpRequest request{Method::Get, std::move(url), limit, {}};
  co_return co_await send(std::move(request));
}

std::unique_ptr<DeviceClient> make_http_client(Millis default_limit) {
  return std::make_unique<HttpClient>(default_limit);
}

DeviceClient& shared_device_client() {
  // Function-local static: created exactly once, later callers wait for it.
  static const std::unique_ptr<DeviceClient> client = make_http_client(kDefaultLimit);
  return *client;
}

namespace {

// One connection attempt; runs on a strand of its own (see HttpClient::send).
asio::awaitable<ConnectResult> connect_once(std::string ipv4, std::uint16_t port, Millis limit) {
  auto ex = co_await asio::this_coro::executor;
  boost::system::error_code ec;
  auto addr = asio::ip::make_address(ipv4, ec);
  if (ec) co_return ConnectResult{ConnectOutcome::OtherError, Millis{0}};
  const auto start = std::chrono::steady_clock::now();
  beast::tcp_stream stream(ex);
  stream.expires_after(limit);
  auto [cec] = co_await stream.async_connect(tcp::endpoint(addr, port), tuple_awaitable);
  auto elapsed = std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - start);
  ConnectOutcome outcome;
  if (!cec) outcome = ConnectOutcome::Connected;
  else if (cec == asio::error::connection_refused) outcome = ConnectOutcome::Refused;
  else if (cec == asio::error::connection_reset) outcome = ConnectOutcome::Reset;
  else if (cec == beast::error::timeout || cec == asio::error::timed_out) outcome = ConnectOutcome::TimedOut;
  else outcome = ConnectOutcome::OtherError;
  beast::error_code ignored;
  stream.socket().close(ignored);
  co_return ConnectResult{outcome, elapsed};
}

}  // namespace

asio::awaitable<ConnectResult> tcp_connect(std::string ipv4, std::uint16_t port, Millis limit) {
  auto ex = co_await asio::this_coro::executor;
  auto task = asio::co_spawn(asio::make_strand(ex), connect_once(std::move(ipv4), port, limit), asio::use_awaitable);
  co_return co_await std::move(task);
}

std::string status_text(unsigned status) {
  // Beast also names a few unofficial codes (444, 499, 599); only registered codes get a phrase.
  auto s = http::int_to_status(status);
  const bool known = s != http::status::unknown && status != 444 && status != 499 && status != 599;
  std::string phrase = known ? std::string(http::obsolete_reason(s)) : std::string("<unknown status code>");
  return std::to_string(status) + " " + phrase;
}

std::string lossy_utf8(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  const auto* s = reinterpret_cast<const unsigned char*>(in.data());
  size_t n = in.size(), i = 0;
  static const char kReplacement[] = "\xEF\xBF\xBD";
  while (i < n) {
    unsigned char c = s[i];
    if (c < 0x80) {
      out.push_back(char(c));
      ++i;
      continue;
    }
    size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    }
    if (len == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    size_t j = 1;
    for (; j < len && i + j < n; ++j) {
      unsigned char b = s[i + j];
      unsigned char l = j == 1 ? lo : 0x80, h = j == 1 ? hi : 0xBF;
      if (b < l || b > h) break;
    }
    if (j == len) {
      out.append(in.substr(i, len));
      i += len;
    } else {
      // Maximal subpart replaced by one U+FFFD, as the Encoding standard does.
      out += kReplacement;
      i += j;
    }
  }
  return out;
}

}  // namespace vuzi::device
