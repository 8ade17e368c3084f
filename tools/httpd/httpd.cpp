/*
 * Runs a small HTTP/1.1 server on Asio coroutines with Beast parsing. serve() binds a listener and
 * spawns accept_loop, which gives each connection its own strand and session coroutine. A session
 * reads requests one after another and turns each into a Request with lower-cased header names. It
 * awaits the shared Handler, then writes the Response streamed through a callback, as raw
 * pre-chunked bytes, or whole with a length. A Response can also delay its answer, hold the
 * connection silent, or reset it.
 */
#include "httpd.hpp"

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/url/decode_view.hpp>
#include <boost/url/parse_query.hpp>
#include <cstdio>
#include <memory>

namespace vuzi::httpd {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;

namespace {

// Awaits yield (error, value) tuples instead of throwing, so each step checks its own error code.
constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);

// The body in chunked transfer-coding, pieces of `size` bytes, then the last chunk.
std::string chunked(const std::string& body, std::size_t size) {
  // size must be above zero, since i would never advance; session calls this only then. Example:
  // 10 bytes in pieces of 4 give "4\r\n…\r\n4\r\n…\r\n2\r\n…\r\n0\r\n\r\n", with sizes in hex.
  std::string out;
  out.reserve(body.size() + (body.size() / size + 1) * 8 + 5);
  char head[20];
  for (std::size_t i = 0; i < body.size(); i += size) {
    const std::size_t n = std::min(size, body.size() - i);
    // snprintf returns the length it wrote (hex digits plus CRLF); 20 bytes hold any 64-bit size.
    out.append(head, std::size_t(std::snprintf(head, sizeof head, "%zx\r\n", n)));
    out.append(body, i, n);
    out.append("\r\n");
  }
  return out + "0\r\n\r\n";
}

asio::awaitable<void> session(tcp::socket socket, std::shared_ptr<Handler> handler, std::size_t body_limit) {
  beast::error_code ec;
  // Endpoints are read before the socket moves into the stream; on error they stay
  // default-constructed.
  auto remote = socket.remote_endpoint(ec);
  auto local = socket.local_endpoint(ec);
  beast::tcp_stream stream(std::move(socket));
  beast::flat_buffer buffer;
  for (;;) {
    // Each message needs a fresh parser, but buffer persists so bytes already read past one
    // request are kept for the next.
    http::request_parser<http::string_body> parser;
    parser.body_limit(body_limit);
    // A whole request must arrive within 60 s; a timeout, error or peer close ends the session.
    stream.expires_after(std::chrono::seconds(60));
    auto [rec, n] = co_await http::async_read(stream, buffer, parser, tuple_awaitable);
    if (rec) break;
    auto& msg = parser.get();
    Request req;
    req.method = std::string(msg.method_string());
    req.target = std::string(msg.target());
    auto q = req.target.find('?');
    req.path = req.target.substr(0, q);
    if (q != std::string::npos) req.query = req.target.substr(q + 1);
    for (const auto& f : msg) {
      std::string name(f.name_string());
      // Names are lower-cased so header() and repeated() match any case. A repeated header keeps
      // its last value, while header_count counts every occurrence.
      for (auto& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
      req.headers[name] = std::string(f.value());
      ++req.header_count[name];
    }
    req.body = std::move(msg.body());
    req.remote_address = remote.address().to_string();
    req.remote_port = remote.port();
    req.local_address = local.address().to_string();
    req.local_port = local.port();
    const bool keep_alive = msg.keep_alive();

    // No timer runs during the handler, so a slow handler is not cut off.
    stream.expires_never();
    Response res = co_await (*handler)(std::move(req));
    if (res.delay.count() > 0) {
      asio::steady_timer t(stream.get_executor(), res.delay);
      co_await t.async_wait(tuple_awaitable);
    }
    if (res.action == Action::Silent) {
      // Hold the connection open without a word until the peer gives up.
      char byte;
      // The read ends on any byte, close or error; whatever arrives is dropped and the connection
      // is closed. No timer is set, so this can wait indefinitely.
      co_await (stream.socket().async_read_some(asio::buffer(&byte, 1), tuple_awaitable));
      break;
    }
    if (res.action == Action::Reset) {
      // Linger with zero time makes close send a reset instead of an orderly shutdown.
      stream.socket().set_option(asio::socket_base::linger(true, 0), ec);
      stream.socket().close(ec);
      co_return;
    }
    const bool keep = keep_alive && !res.close;
    stream.expires_after(std::chrono::seconds(30));
    if (res.stream) {
      // Chunked only for a peer that reads HTTP/1.1; an HTTP/1.0 one gets the body up to the
      // connection's end.
      const bool chunked = res.stream_chunked && msg.version() >= 11;
      http::response<http::empty_body> head{static_cast<http::status>(res.status), 11};
      head.set(http::field::content_type, res.content_type);
      for (auto& [k, v] : res.headers) head.set(k, v);
      // Without chunking, the body ends only when the connection does, so keep-alive is possible
      // only with chunking.
      head.keep_alive(chunked && keep);
      if (chunked) head.chunked(true);
      http::response_serializer<http::empty_body> sr{head};
      auto [hec, hn] = co_await http::async_write_header(stream, sr, tuple_awaitable);
      if (hec) break;
      bool sent = true;
      // After one failed write, every later call returns false without writing. Each piece
      // restarts the 30 s write timer.
      SendPiece send = [&stream, &sent, chunked](std::string piece) -> asio::awaitable<bool> {
        if (!sent) co_return false;
        stream.expires_after(std::chrono::seconds(30));
        if (piece.empty()) co_return true;  // an empty chunk would end the body
        auto [sec, sn] = chunked ? co_await asio::async_write(stream, http::make_chunk(asio::buffer(piece)), tuple_awaitable)
                                 : co_await asio::async_write(stream, asio::buffer(piece), tuple_awaitable);
        sent = !sec;
        co_return sent;
      };
      co_await res.stream(std::move(send));
      // An unchunked body, or one cut short, is ended by closing the connection.
      if (!chunked || !sent) break;
      // The last chunk ends the body, and the loop then reads the next request if the connection
      // is kept.
      auto [lec, ln] = co_await asio::async_write(stream, http::make_chunk_last(), tuple_awaitable);
      if (lec || !keep) break;
      continue;
    }
    if (res.chunk_size > 0) {
      // Written as it stands: Beast's serializer would chunk the pieces once more.
      std::string raw = "HTTP/1.1 " + std::to_string(res.status) + " " +
                        std::string(http::obsolete_reason(static_cast<http::status>(res.status))) +
                        "\r\nContent-Type: " + res.content_type + "\r\nTransfer-Encoding: chunked\r\n";
      // Headers are copied as given, and no Content-Length is sent.
      for (auto& [k, v] : res.headers) raw += k + ": " + v + "\r\n";
      raw += keep ? "\r\n" : "Connection: close\r\n\r\n";
      raw += chunked(res.body, res.chunk_size);
      auto [wec, wn] = co_await asio::async_write(stream, asio::buffer(raw), tuple_awaitable);
      if (wec || !keep) break;
      continue;
    }
    http::response<http::string_body> out{static_cast<http::status>(res.status), 11};
    out.set(http::field::content_type, res.content_type);
    for (auto& [k, v] : res.headers) out.set(k, v);
    out.body() = std::move(res.body);
    out.keep_alive(keep);
    // prepare_payload sets Content-Length from the body.
    out.prepare_payload();
    auto [wec, wn] = co_await http::async_write(stream, out, tuple_awaitable);
    if (wec || !keep) break;
  }
  stream.socket().shutdown(tcp::socket::shutdown_send, ec);
  stream.socket().close(ec);
}

asio::awaitable<void> accept_loop(tcp::acceptor acceptor, std::shared_ptr<Handler> handler, std::size_t body_limit) {
  // A failing accept (out of descriptors, most often) fails again at once while the
  // connection waits in the queue: waiting a little, longer each time up to a second,
  // keeps the loop from taking a whole core until a descriptor is free again.
  constexpr std::chrono::milliseconds kFirstPause{10}, kLongestPause{1000};
  // The pause doubles on each failure (10, 20, 40 … 640 ms, then capped at 1000) and returns to 10
  // ms after a good accept.
  std::chrono::milliseconds pause = kFirstPause;
  asio::steady_timer backoff(acceptor.get_executor());
  for (;;) {
    // Each connection lives on a strand of its own: a Beast stream and its timer must never
    // be touched by two of the runtime's threads at once.
    const asio::any_io_executor connection = asio::make_strand(acceptor.get_executor());
    auto [ec, socket] = co_await acceptor.async_accept(connection, tuple_awaitable);
    if (ec) {
      // An aborted accept means the acceptor was closed or cancelled, so the loop ends.
      if (ec == asio::error::operation_aborted) co_return;
      backoff.expires_after(pause);
      co_await backoff.async_wait(tuple_awaitable);
      pause = std::min(pause * 2, kLongestPause);
      continue;
    }
    pause = kFirstPause;
    // Answers are written whole, or in pieces that must not wait for the peer's
    // acknowledgement of the piece before.
    beast::error_code unset;
    // This disables Nagle's algorithm; an error here is ignored.
    socket.set_option(tcp::no_delay(true), unset);
    // Every session holds a copy of the handler's shared_ptr, keeping it alive while any session
    // runs.
    asio::co_spawn(connection, session(std::move(socket), handler, body_limit), asio::detached);
  }
}

}  // namespace

std::string Request::header(const std::string& lower_name) const {
  auto it = headers.find(lower_name);
  // An absent header and an empty one both give an empty string.
  return it == headers.end() ? std::string() : it->second;
}

bool Request::repeated(const std::string& lower_name) const {
  auto it = header_count.find(lower_name);
  // True only when the name came more than once.
  return it != header_count.end() && it->second > 1;
}

// Returns the first value whose decoded key equals name; an unparsable query or a missing key
// gives an empty string.
std::string Request::query_param(const std::string& name) const {
  auto params = boost::urls::parse_query(query);
  if (!params) return {};
  for (auto p : *params)
    if (p.key.decode() == name) return p.value.decode();
  return {};
}

// Port 0 takes any free port, and the one actually bound is returned. Address, bind and listen
// failures throw, and nothing is served until io runs.
unsigned short serve(asio::io_context& io, const Listener& where, Handler handler, std::size_t body_limit) {
  tcp::endpoint ep(asio::ip::make_address(where.address), where.port);
  tcp::acceptor acceptor(io);
  acceptor.open(ep.protocol());
  acceptor.set_option(asio::socket_base::reuse_address(true));
  acceptor.bind(ep);
  acceptor.listen(asio::socket_base::max_listen_connections);
  unsigned short port = acceptor.local_endpoint().port();
  asio::co_spawn(io, accept_loop(std::move(acceptor), std::make_shared<Handler>(std::move(handler)), body_limit),
                 asio::detached);
  return port;
}

Response json_response(unsigned status, std::string body) {
  Response r;
  r.status = status;
  r.content_type = "application/json";
  r.body = std::move(body);
  return r;
}

// The content type is left at Response's default.
Response text_response(unsigned status, std::string body) {
  Response r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

}  // namespace vuzi::httpd
