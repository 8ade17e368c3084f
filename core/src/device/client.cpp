#include "device/client.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include <array>
#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "common/native_socket.hpp"
#include "common/text.hpp"
#include "device/address.hpp"
#include "device/answer_budget.hpp"
#include "device/chunked.hpp"
#include "device/idle_pool.hpp"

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
  return ascii_lower(ec.message());
}

// Out of descriptors, buffers or memory: this computer's fault, never the drone's.
void throw_if_ours(const boost::system::error_code& ec) {
  namespace errc = boost::system::errc;
  if (ec == errc::too_many_files_open || ec == errc::too_many_files_open_in_system ||
      ec == errc::no_buffer_space || ec == errc::not_enough_memory)
    throw LocalExhaustion(describe(ec));
}

// A Beast stream, its timer included, must only ever be touched by one thread at a time,
// and the runtime runs handlers on several: every exchange runs on a strand made for it,
// whoever its caller is, and hands its result back to the caller.
//
// The caller's cancellation reaches the task through a signal of our own, emitted only on
// the task's strand and disconnected there when the task ends: Asio's own forwarding for
// co_spawn posts a pointer to a signal that may be gone by the time it runs.
template <class T>
asio::awaitable<T> run_on(asio::any_io_executor strand, asio::awaitable<T> task) {
  return asio::async_initiate<const asio::use_awaitable_t<>&, void(std::exception_ptr, T)>(
      [](auto handler, asio::any_io_executor strand, asio::awaitable<T> task) {
        auto signal = std::make_shared<asio::cancellation_signal>();
        auto slot = asio::get_associated_cancellation_slot(handler);
        if (slot.is_connected())
          slot.assign([signal, strand](asio::cancellation_type type) {
            asio::post(strand, [signal, type] { signal->emit(type); });
          });
        auto caller = asio::get_associated_executor(handler);
        asio::co_spawn(strand, std::move(task),
                       asio::bind_cancellation_slot(
                           signal->slot(), [signal, caller, handler = std::move(handler)](std::exception_ptr e,
                                                                                         T value) mutable {
                             signal->slot().clear();  // on the strand, like every emit
                             asio::dispatch(caller, [handler = std::move(handler), e, value = std::move(value)]() mutable {
                               asio::get_associated_cancellation_slot(handler).clear();
                               std::move(handler)(e, std::move(value));
                             });
                           }));
      },
      asio::use_awaitable, std::move(strand), std::move(task));
}

// What a request names, worked out before any I/O from the request's parts.
struct Target {
  std::string key;          // the keep-alive pool's key: host and port
  std::string host_header;  // host (IPv6 in brackets) and port
  std::string path;         // origin-form request target
  std::string name;         // host name to look up; empty for a literal address
  unsigned short port = 80;
  std::vector<tcp::endpoint> endpoints;  // literal addresses only
};

// A request ready to go, shared by its tries: where to connect, and its bytes on the wire.
// Nothing beyond what HTTP/1.1 needs: the request line, Host, and Content-Length for a POST
// (also when its body is empty).
struct Prepared {
  Target target;
  std::string head;
  std::string body;
};

std::shared_ptr<const Prepared> prepare(HttpRequest& req, Target t) {
  auto p = std::make_shared<Prepared>();
  const bool post = req.method == Method::Post;
  p->head.reserve(t.path.size() + t.host_header.size() + 64);
  p->head.append(post ? "POST " : "GET ").append(t.path).append(" HTTP/1.1\r\nHost: ").append(t.host_header);
  if (post) p->head.append("\r\nContent-Length: ").append(std::to_string(req.body.size()));
  p->head.append("\r\n\r\n");
  if (post) p->body = std::move(req.body);
  p->target = std::move(t);
  return p;
}

Result<Target> make_target(const std::optional<DeviceUrl>& to) {
  if (!to) return fail("invalid request address");
  Target t;
  t.port = to->port;
  t.path = to->target;
  boost::system::error_code ec;
  const auto address = asio::ip::make_address(to->host, ec);
  if (!ec) {
    t.endpoints.emplace_back(address, t.port);
    t.host_header = (address.is_v6() ? "[" + to->host + "]" : to->host) + ":" + std::to_string(t.port);
  } else {
    t.name = to->host;
    t.host_header = to->host + ":" + std::to_string(t.port);
  }
  t.key = to->host + ":" + std::to_string(t.port);
  return t;
}

// The executor new connections' strands are made on: the runtime's own, not the caller's,
// which may be a strand of its own that a connection kept for later must not stay tied to.
asio::any_io_executor connection_base(asio::any_io_executor caller) {
  for (;;) {
    if (const auto* s = caller.target<asio::strand<asio::io_context::executor_type>>()) return s->get_inner_executor();
    const auto* s = caller.target<asio::strand<asio::any_io_executor>>();
    if (!s) return caller;
    caller = s->get_inner_executor();
  }
}

// One request's outcome on one connection.
struct Exchanged {
  HttpResult result = fail("no answer");
  std::optional<IdleConnection> keep;  // the connection, when it can serve another request
  bool stale = false;                  // a kept connection was closed before any answer came
};

class HttpClient final : public DeviceClient {
 public:
  HttpClient(Millis limit, IdlePool::Limits pool) : default_limit_(limit), pool_(pool) {}

  asio::awaitable<HttpResult> send(HttpRequest req) override {
    const auto deadline = std::chrono::steady_clock::now() + req.limit.value_or(default_limit_);
    auto target = make_target(req.to);
    if (!target) co_return fail(target.error());
    const auto prepared = prepare(req, std::move(*target));
    const std::string& key = prepared->target.key;

    // A GET first tries a kept connection to the same host. If the drone closed it in the
    // meantime the request goes again on a new one; a POST always takes a new connection,
    // so an operation is never sent twice. Each connection has a strand of its own for its
    // whole life, kept with it in the pool, on which its exchanges run.
    std::optional<IdleConnection> idle;
    if (req.method == Method::Get) idle = pool_.checkout(key);
    const asio::any_io_executor caller = co_await asio::this_coro::executor;
    for (;;) {
      const bool reused = idle.has_value();
      tcp::socket socket = reused ? idle->take() : tcp::socket(asio::make_strand(connection_base(caller)));
      idle.reset();
      const asio::any_io_executor strand = socket.get_executor();
      auto task = run_on(strand, exchange(prepared, deadline, std::move(socket), reused));
      Exchanged out = co_await std::move(task);
      if (out.stale) {  // only ever a kept connection; the others to that host are likely closed too
        pool_.drop(key);
        continue;
      }
      if (out.keep) pool_.checkin(key, std::move(*out.keep));
      co_return std::move(out.result);
    }
  }

 private:
  static constexpr std::size_t kReadSize = 64 * 1024;
  static constexpr std::size_t kFirstReadSize = 4 * 1024;
  static constexpr std::size_t kSmallAnswerBytes = 256 * 1024;
  static constexpr std::chrono::milliseconds kRoomPause{5};

  // Room in the answer budget for `n` bytes of body, waited for until the deadline. Room
  // comes back when other answers end; a short pause between tries is cheap next to the
  // reads that hold it, and the wait only happens when many large answers meet.
  static asio::awaitable<void> make_room(BudgetCharge& charge, std::size_t n,
                                         std::chrono::steady_clock::time_point deadline) {
    if (charge.try_grow_to(n)) co_return;
    asio::steady_timer pause(co_await asio::this_coro::executor);
    for (;;) {
      if (std::chrono::steady_clock::now() >= deadline)
        throw LocalExhaustion("the answers in flight fill the memory set aside for them");
      pause.expires_after(kRoomPause);
      co_await pause.async_wait(tuple_awaitable);
      if (charge.try_grow_to(n)) co_return;
    }
  }

  // The room a body of unknown length needs before its next read: a small answer is
  // charged by the step, one that outgrows the step at once for the whole cap, so that
  // many large answers never each hold part of the budget while waiting for the rest.
  static asio::awaitable<void> room_for_next_read(BudgetCharge& charge, std::string& body,
                                                  std::chrono::steady_clock::time_point deadline) {
    if (body.size() + kReadSize <= charge.held()) co_return;
    if (charge.held() < kSmallAnswerBytes) {
      co_await make_room(charge, kSmallAnswerBytes, deadline);
      if (body.size() + kReadSize <= charge.held()) co_return;
    }
    co_await make_room(charge, kMaxAnswerBytes + kReadSize, deadline);
    body.reserve(kMaxAnswerBytes);
  }

  // The rest of a chunked answer, decoded; the stream's deadline applies.
  struct Decoded {
    std::string body;
    boost::system::error_code ec;
  };
  static asio::awaitable<Decoded> read_chunked(beast::tcp_stream& stream, beast::flat_buffer& buffer,
                                               BudgetCharge& charge, std::chrono::steady_clock::time_point deadline) {
    ChunkDecoder decoder(kMaxAnswerBytes);
    for (;;) {
      const auto data = buffer.data();
      std::size_t used = 0;
      const auto status = decoder.feed({static_cast<const char*>(data.data()), data.size()}, used);
      buffer.consume(used);
      switch (status) {
        case ChunkDecoder::Status::Done: co_return Decoded{std::move(decoder.body()), {}};
        case ChunkDecoder::Status::TooLarge: co_return Decoded{{}, http::error::body_limit};
        case ChunkDecoder::Status::Invalid: co_return Decoded{{}, http::error::bad_chunk};
        case ChunkDecoder::Status::NeedMore: break;
      }
      co_await room_for_next_read(charge, decoder.body(), deadline);
      auto [ec, n] = co_await stream.async_read_some(buffer.prepare(kReadSize), tuple_awaitable);
      if (ec) co_return Decoded{{}, ec == asio::error::eof ? http::error::partial_message : ec};
      buffer.commit(n);
    }
  }

  // One request on one connection: `socket` is either open already (`reused`) or still to
  // be connected. Runs on the socket's strand.
  asio::awaitable<Exchanged> exchange(std::shared_ptr<const Prepared> p,
                                      std::chrono::steady_clock::time_point deadline, tcp::socket socket,
                                      bool reused) {
    auto ex = co_await asio::this_coro::executor;
    Exchanged out;
    // Once the deadline has passed, whatever error the cut-off step reports is a time-out.
    auto failed = [&](const boost::system::error_code& ec) {
      throw_if_ours(ec);
      return fail(std::chrono::steady_clock::now() >= deadline ? describe(beast::error::timeout) : describe(ec));
    };
    beast::tcp_stream stream(std::move(socket));
    if (!reused) {
      const Target& t = p->target;
      std::vector<tcp::endpoint> endpoints = t.endpoints;
      if (!t.name.empty()) {
        tcp::resolver resolver(ex);
        asio::steady_timer timer(ex, deadline);
        auto r = co_await (resolver.async_resolve(t.name, std::to_string(t.port), tuple_awaitable) ||
                           timer.async_wait(tuple_awaitable));
        if (r.index() == 1) {
          out.result = fail(describe(beast::error::timeout));
          co_return out;
        }
        auto [ec, results] = std::get<0>(std::move(r));
        if (ec) {
          throw_if_ours(ec);
          out.result = fail(describe(ec));
          co_return out;
        }
        for (auto& e : results) endpoints.push_back(e.endpoint());
      }
      if (endpoints.empty()) {
        out.result = fail(describe(asio::error::host_not_found));
        co_return out;
      }
      stream.expires_at(deadline);
      if (auto [ec, ep] = co_await stream.async_connect(endpoints, tuple_awaitable); ec) {
        out.result = failed(ec);
        co_return out;
      }
    }
    stream.expires_at(deadline);

    const std::array<asio::const_buffer, 2> request{asio::buffer(p->head), asio::buffer(p->body)};
    if (auto [ec, n] = co_await asio::async_write(stream, request, tuple_awaitable); ec) {
      out.stale = reused && std::chrono::steady_clock::now() < deadline;
      out.result = failed(ec);
      co_return out;
    }

    beast::flat_buffer buffer;
    // Beast reads into whatever room the buffer has, at least 512 bytes. Most answers (the
    // telemetry, the software version) fit in the first read; a larger one gets the full
    // read size once its header is in, or it would come in thousands of small reads. A large
    // buffer for every answer costs the allocator far more than the answer itself.
    buffer.reserve(kFirstReadSize);
    http::response_parser<http::string_body> parser;
    parser.body_limit(kMaxAnswerBytes);
    if (auto [ec, n] = co_await http::async_read_header(stream, buffer, parser, tuple_awaitable); ec) {
      // A kept connection the drone closed before answering: nothing was lost, try anew.
      const bool closed = ec == http::error::end_of_stream || ec == asio::error::eof ||
                          ec == asio::error::connection_reset || ec == asio::error::broken_pipe;
      out.stale = reused && closed && !parser.got_some() && std::chrono::steady_clock::now() < deadline;
      out.result = failed(ec);
      co_return out;
    }
    if (!parser.is_done() && (parser.chunked() || !parser.content_length() ||
                              *parser.content_length() > buffer.capacity() - buffer.size()))
      buffer.reserve(kReadSize);
    std::string body;
    // The body's share of the answer budget, held until this exchange ends.
    BudgetCharge charge(answer_budget());
    if (parser.chunked()) {
      // Our own decoder: the parser's costs a fixed price per chunk, and a drone may send
      // its answer one byte per chunk.
      auto decoded = co_await read_chunked(stream, buffer, charge, deadline);
      if (decoded.ec) {
        out.result = failed(decoded.ec);
        co_return out;
      }
      body = std::move(decoded.body);
    } else if (const auto length = parser.content_length()) {
      // The parser makes room for the announced length at once: charge it first.
      co_await make_room(charge, std::size_t(*length), deadline);
      if (!parser.is_done())
        if (auto [ec, n] = co_await http::async_read(stream, buffer, parser, tuple_awaitable); ec) {
          out.result = failed(ec);
          co_return out;
        }
      body = std::move(parser.get().body());
    } else {
      // A body that ends with the connection: read piece by piece, charged as it grows.
      while (!parser.is_done()) {
        co_await room_for_next_read(charge, parser.get().body(), deadline);
        if (auto [ec, n] = co_await http::async_read_some(stream, buffer, parser, tuple_awaitable); ec) {
          out.result = failed(ec);
          co_return out;
        }
      }
      body = std::move(parser.get().body());
    }
    auto& res = parser.get();
    const bool keep = res.keep_alive() && !parser.need_eof() && buffer.size() == 0;
    out.result = HttpAnswer{res.result_int(), std::move(body)};
    if (keep) {
      out.keep.emplace(stream.release_socket());
    } else {
      beast::error_code ignored;
      stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    }
    co_return out;
  }

  Millis default_limit_;
  IdlePool pool_;
};

}  // namespace

HttpRequest::HttpRequest(Method m, DeviceUrl to_, std::optional<Millis> limit_, std::string body_)
    : method(m), url(to_.text()), limit(limit_), body(std::move(body_)), to(std::move(to_)) {}

HttpRequest::HttpRequest(Method m, std::string url_, std::optional<Millis> limit_, std::string body_)
    : method(m), url(std::move(url_)), limit(limit_), body(std::move(body_)) {
  if (auto split = split_device_url(url)) to = std::move(*split);
}

// Not coroutines themselves: the request goes into send's frame when it is made, and the
// caller awaits send directly.
asio::awaitable<HttpResult> DeviceClient::get(DeviceUrl url, std::optional<Millis> limit) {
  return send(HttpRequest{Method::Get, std::move(url), limit});
}

asio::awaitable<HttpResult> DeviceClient::get(std::string url, std::optional<Millis> limit) {
  return send(HttpRequest{Method::Get, std::move(url), limit});
}

void log_once(const LocalExhaustion& e) {
  static std::once_flag once;
  std::call_once(once, [&] { std::fprintf(stderr, "vuzi: %s\n", e.what()); });
}

std::unique_ptr<DeviceClient> make_http_client(Millis default_limit, IdlePool::Limits pool) {
  return std::make_unique<HttpClient>(default_limit, pool);
}

namespace {

// One connection attempt; runs on a strand of its own.
asio::awaitable<ConnectResult> connect_once(std::string ipv4, std::uint16_t port, Millis limit) {
  auto ex = co_await asio::this_coro::executor;
  boost::system::error_code ec;
  auto addr = asio::ip::make_address(ipv4, ec);
  if (ec) co_return ConnectResult{ConnectOutcome::OtherError, Millis{0}};
  const auto start = std::chrono::steady_clock::now();
  beast::tcp_stream stream(ex);
  stream.expires_after(limit);
  auto [cec] = co_await stream.async_connect(tcp::endpoint(addr, port), tuple_awaitable);
  throw_if_ours(cec);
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
  const asio::any_io_executor caller = co_await asio::this_coro::executor;
  const asio::any_io_executor strand = asio::make_strand(caller);
  auto task = run_on(strand, connect_once(std::move(ipv4), port, limit));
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
      // A run of ASCII, the usual whole answer, goes over in one piece.
      size_t end = i + 1;
      while (end < n && s[end] < 0x80) ++end;
      out.append(in.substr(i, end - i));
      i = end;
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
