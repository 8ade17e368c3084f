/*
 * Sends one HTTP/1.1 request to the workspace service and returns the answer, as a coroutine on
 * the caller's executor. The base URL is checked, its host resolved, a connection made, the
 * request written with any signer headers, and the reply read. A failure at any of these steps
 * ends the coroutine with `error` set and `ok` false. The one expiry set before connecting is
 * never reset, so it bounds connect, write and read together.
 */
#include "service_client.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/url/parse.hpp>

namespace vuzi::sim {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

asio::awaitable<ServiceAnswer> service_request(std::string method, std::string base_url, std::string path,
                                               std::string json, std::chrono::milliseconds limit,
                                               RequestSigner sign) {
  constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);
  ServiceAnswer out;
  auto url = boost::urls::parse_uri(base_url);
  if (!url || url->scheme() != "http" || url->host_address().empty()) {
    out.error = "not an http URL: " + base_url;
    co_return out;
  }
  const std::string host = url->host_address();
  const std::string port = url->has_port() ? std::string(url->port()) : "80";
  std::string target(url->encoded_path());
  while (!target.empty() && target.back() == '/') target.pop_back();
  target += path;

  auto ex = co_await asio::this_coro::executor;
  asio::ip::tcp::resolver resolver(ex);
  auto [rec, endpoints] = co_await resolver.async_resolve(host, port, tuple_awaitable);
  if (rec) {
    out.error = rec.message();
    co_return out;
  }
  beast::tcp_stream stream(ex);
  stream.expires_after(limit);
  auto [cec, ep] = co_await stream.async_connect(endpoints, tuple_awaitable);
  if (cec) {
    out.error = cec.message();
    co_return out;
  }
  http::request<http::string_body> req{http::string_to_verb(method), target, 11};
  // The Host header carries the port exactly as written in the URL.
  req.set(http::field::host, url->encoded_host_and_port());
  req.set(http::field::user_agent, "vuzi-sim");
  if (!json.empty()) {
    req.set(http::field::content_type, "application/json");
    req.body() = std::move(json);
  }
  // Signing runs once the target and body are final, so the signer sees exactly what is sent;
  // req.set replaces any header of the same name.
  if (sign)
    for (auto& [name, value] : sign(method, target, req.body())) req.set(name, value);
  req.keep_alive(false);
  req.prepare_payload();
  auto [wec, wn] = co_await http::async_write(stream, req, tuple_awaitable);
  if (wec) {
    out.error = wec.message();
    co_return out;
  }
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // A reply over 1 MiB fails the read instead of being cut short.
  parser.body_limit(1024 * 1024);
  auto [rdec, rn] = co_await http::async_read(stream, buffer, parser, tuple_awaitable);
  if (rdec) {
    out.error = rdec.message();
    co_return out;
  }
  beast::error_code ignored;
  // Shutdown errors are ignored because the full reply has already been read.
  stream.socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  out.ok = true;
  // ok is true for any status, including errors such as 500; callers must check `status`.
  out.status = parser.get().result_int();
  out.body = std::move(parser.get().body());
  co_return out;
}

}  // namespace vuzi::sim
