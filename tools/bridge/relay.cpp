/*
 * Relays read-only HTTP requests from the page to drones that discovery has reported. RelayGrants
 * gathers addresses from discovery answers, hands out random grant ids bound to an address, a port
 * and a use, and renews a grant each time it is looked up; one mutex guards the address set and
 * the grant map. grant_relay turns the page's POST body into a grant and answers with its path
 * prefix. serve_relay checks the method, the fetch site, the grant, the path and the query, then
 * fetches from the drone and streams its answer back under a byte cap and a deadline.
 */
#include "relay.hpp"

#include <algorithm>
#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <memory>

#include "bridge.hpp"
#include "device/address.hpp"

namespace vuzi::bridge {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace json = boost::json;
using tcp = asio::ip::tcp;

namespace {

// Awaits with this token yield an (error, value) pair instead of throwing, so each failure can
// become a refusal or a quiet end of the stream.
constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);
constexpr std::string_view kPrefix = "/relay/";
constexpr unsigned short kCameraPort = 8080;


httpd::Response refusal(unsigned status, const std::string& message) {
  auto r = httpd::text_response(status, message + "\n");
  r.headers.emplace_back("Cache-Control", "no-store");
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  return r;
}

httpd::Response json_error(unsigned status, const std::string& message) {
  json::object o;
  o["error"] = message;
  return httpd::json_response(status, json::serialize(o));
}

// Path and query characters passed on to a drone: no spaces, controls or backslashes, and
// no "%" escapes that could smuggle them in.
bool plain_target_text(std::string_view s) {
  // Only bytes 0x21 to 0x7e pass, excluding backslash, % and #, so "/a b" and "/%2e%2e" are both
  // refused. Empty text passes, so callers must check for emptiness themselves.
  return std::all_of(s.begin(), s.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u < 0x7f && c != '\\' && c != '%' && c != '#';
  });
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The module service's own endpoints on 8080; a page grant never reaches them.
bool module_service_command(std::string_view path) {
  static constexpr std::string_view kCommands[] = {"pass",     "setpass",  "removepass", "pubaddr",       "setlocals",
                                                   "setcamid", "locals",   "camstate",   "localsettings", "cpujson",
                                                   "localrev", "quality",  "camera"};
  // The first path segment without its slash: for "/camstate/x" the next slash is at index 9,
  // giving "camstate"; for "/camera" it is the rest of the path. path must begin with '/'.
  auto first = path.substr(1, path.find('/', 1) == std::string_view::npos ? std::string_view::npos : path.find('/', 1) - 1);
  return std::find(std::begin(kCommands), std::end(kCommands), first) != std::end(kCommands);
}

bool static_file(std::string_view path) {
  static constexpr std::string_view kTypes[] = {".html", ".css", ".js",  ".png", ".jpg",  ".jpeg",
                                                ".gif",  ".svg", ".ico", ".webp", ".woff", ".woff2"};
  // Matched by suffix with case as written, so "/app.JS" is not a static file.
  return std::any_of(std::begin(kTypes), std::end(kTypes), [&](std::string_view t) { return ends_with(path, t); });
}

bool picture_type(std::string_view type) {
  return type.starts_with("image/") || type.starts_with("multipart/x-mixed-replace");
}

}  // namespace

// Accepts either {"drones": [summary, ...]} or a single summary, and takes each string "address"
// from the summary's "routes" array; anything else is ignored. Parsing happens before the lock,
// and learn only adds addresses.
void RelayGrants::learn(const json::value& answer) {
  std::vector<std::string> found;
  auto take_summary = [&](const json::value& v) {
    const auto* o = v.if_object();
    if (!o) return;
    const auto* routes = o->if_contains("routes");
    if (!routes || !routes->is_array()) return;
    for (const auto& r : routes->get_array()) {
      const auto* ro = r.if_object();
      if (!ro) continue;
      if (const auto* a = ro->if_contains("address"); a && a->is_string()) found.emplace_back(a->get_string());
    }
  };
  if (const auto* o = answer.if_object()) {
    if (const auto* drones = o->if_contains("drones"); drones && drones->is_array())
      for (const auto& d : drones->get_array()) take_summary(d);
    else
      take_summary(answer);
  }
  std::lock_guard l(mu_);
  for (auto& a : found) addresses_.insert(std::move(a));
}

bool RelayGrants::known(const std::string& address) const {
  std::lock_guard l(mu_);
  return addresses_.count(address) > 0;
}

Result<std::string> RelayGrants::grant(const std::string& address, long long port, RelayUse use, Clock::time_point now) {
  // The port must be in range, a module port by device::is_module_port, and not 5050; a camera
  // grant must also be for 8080.
  if (port < 1 || port > 65535 || !device::is_module_port(port) || port == 5050)
    return fail("port " + std::to_string(port) + " is not a drone's camera or module page");
  if (use == RelayUse::Camera && port != kCameraPort) return fail("the camera is on port 8080, not " + std::to_string(port));
  std::lock_guard l(mu_);
  // Only addresses that learn has recorded may be granted.
  if (!addresses_.count(address)) return fail("not a drone this bridge has found: " + address);
  for (auto it = grants_.begin(); it != grants_.end();) it = it->second.expires <= now ? grants_.erase(it) : std::next(it);
  // Because find moves the expiry forward on each use, the earliest expiry belongs to the grant
  // used least recently.
  if (grants_.size() >= kMaxGrants) {
    // The one left unused longest makes way.
    auto oldest = std::min_element(grants_.begin(), grants_.end(),
                                   [](const auto& a, const auto& b) { return a.second.expires < b.second.expires; });
    grants_.erase(oldest);
  }
  // The 16 random bytes, written as 32 hex characters, are the grant id and the only key to it.
  auto id = random_token(16);  // 128 bits
  grants_[id] = Grant{address, static_cast<unsigned short>(port), use, now + kGrantIdle};
  return id;
}

// An expired grant is erased when looked up. A live one has its expiry renewed to now plus
// kGrantIdle, so a grant in steady use does not lapse. A copy is returned.
std::optional<Grant> RelayGrants::find(const std::string& id, Clock::time_point now) {
  std::lock_guard l(mu_);
  auto it = grants_.find(id);
  if (it == grants_.end()) return std::nullopt;
  if (it->second.expires <= now) {
    grants_.erase(it);
    return std::nullopt;
  }
  it->second.expires = now + kGrantIdle;
  return it->second;
}

// Paths must begin with '/', be plain text, and contain no ".." segment and no doubled slash.
// Camera grants reach only /quality and /camera on 8080. Page grants on other module ports reach
// any such path. On 8080 a page grant reaches only "/" and static files whose first segment is not
// a module command, so "/index.html" passes and "/locals" does not.
bool relay_path_allowed(RelayUse use, unsigned short port, std::string_view path) {
  if (path.empty() || path.front() != '/' || !plain_target_text(path)) return false;
  if (path.find("/../") != std::string_view::npos || ends_with(path, "/..") || path.find("//") != std::string_view::npos)
    return false;
  if (use == RelayUse::Camera) return port == kCameraPort && (path == "/quality" || path == "/camera");
  if (!device::is_module_port(port) || port == 5050) return false;
  if (port != kCameraPort) return true;
  return path == "/" || (!module_service_command(path) && static_file(path));
}

// Reads {"address": text, "port": integer, "use": "camera" or "page"}; a port written as 8080.0 is
// not an int64 and is refused. Refusals from grant itself come back as 403.
httpd::Response grant_relay(RelayGrants& grants, const std::string& body) {
  boost::system::error_code ec;
  auto v = json::parse(body, ec);
  const auto* o = ec ? nullptr : v.if_object();
  if (!o) return json_error(400, "the relay request is not a JSON object");
  const auto* address = o->if_contains("address");
  const auto* port = o->if_contains("port");
  const auto* use = o->if_contains("use");
  if (!address || !address->is_string()) return json_error(400, "the relay request needs `address` as text");
  if (!port || !port->is_int64()) return json_error(400, "the relay request needs `port` as a whole number");
  if (!use || !use->is_string() || (use->get_string() != "camera" && use->get_string() != "page"))
    return json_error(400, "the relay request needs `use`: camera or page");
  auto id = grants.grant(std::string(address->get_string()), port->get_int64(),
                         use->get_string() == "camera" ? RelayUse::Camera : RelayUse::Page);
  if (!id) return json_error(403, id.error());
  json::object out;
  out["ok"] = std::string(kPrefix) + *id + "/";
  auto r = httpd::json_response(200, json::serialize(out));
  r.headers.emplace_back("Cache-Control", "no-store");
  return r;
}

asio::awaitable<httpd::Response> serve_relay(RelayGrants& grants, const httpd::Request& req, const RelayLimits& limits) {
  if (req.method != "GET" && req.method != "HEAD") {
    auto r = refusal(405, "the relay only reads");
    r.headers.emplace_back("Allow", "GET, HEAD");
    co_return r;
  }
  // Only this page's own elements and tabs, and an address typed by hand, may spend a grant.
  const std::string site = req.header("sec-fetch-site");
  // A request without the header passes, and "none" is what a browser sends for an address typed
  // by hand; "same-site" and "cross-site" are refused.
  if (!site.empty() && site != "same-origin" && site != "none")
    co_return refusal(403, "relay requests from another site are refused");

  // For "/relay/abc/x", rest is "abc/x", the id is "abc" and the path is "/x", keeping its slash;
  // "/relay/abc" has no second slash and is not found.
  std::string_view rest = std::string_view(req.path).substr(kPrefix.size());
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) co_return refusal(404, "not found");
  const std::string id(rest.substr(0, slash));
  const std::string_view path = rest.substr(slash);
  auto grant = grants.find(id);
  if (!grant) co_return refusal(403, "unknown or expired relay grant");
  if (!relay_path_allowed(grant->use, grant->port, path))
    co_return refusal(403, "this path is not relayed: " + std::string(path));
  if (!req.query.empty() && !plain_target_text(req.query)) co_return refusal(400, "the query is not relayed");
  auto url = device::device_url(grant->address, grant->port, std::string(path) + (req.query.empty() ? "" : "?" + req.query));
  if (!url) co_return refusal(403, url.error());

  auto ex = co_await asio::this_coro::executor;
  // Shared ownership lets the streaming lambda keep the connection, buffer and parser alive after
  // this coroutine has returned the response.
  struct Upstream {
    explicit Upstream(asio::any_io_executor ex) : stream(ex) {}
    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    http::response_parser<http::buffer_body> parser;
  };
  auto up = std::make_shared<Upstream>(ex);

  tcp::resolver resolver(ex);
  auto [rec, endpoints] = co_await resolver.async_resolve(url->host, std::to_string(url->port), tuple_awaitable);
  if (rec) co_return refusal(502, "the drone's address cannot be resolved: " + rec.message());
  up->stream.expires_after(limits.connect);
  auto [cec, ep] = co_await up->stream.async_connect(endpoints, tuple_awaitable);
  if (cec) co_return refusal(502, "the drone does not answer: " + cec.message());

  http::request<http::empty_body> out{req.method == "HEAD" ? http::verb::head : http::verb::get, url->target, 11};
  const bool v6 = url->host.find(':') != std::string::npos;
  // An IPv6 host contains ':' and is bracketed, as in "[::1]:8080".
  out.set(http::field::host, (v6 ? "[" + url->host + "]" : url->host) + ":" + std::to_string(url->port));
  out.set(http::field::user_agent, "vuzi-bridge");
  out.set(http::field::accept, "*/*");
  out.set(http::field::connection, "close");
  // The head time bounds both writing the request and reading the answer's header.
  up->stream.expires_after(limits.head);
  auto [wec, wn] = co_await http::async_write(up->stream, out, tuple_awaitable);
  if (wec) co_return refusal(502, "the drone does not answer: " + wec.message());

  const bool stream_body = grant->use == RelayUse::Camera && path == "/quality";
  // Page answers are capped at page_bytes, the camera's /quality stream at stream_bytes and a
  // /camera still at still_bytes; a body beyond the cap makes the read fail.
  const std::size_t cap = grant->use == RelayUse::Page ? limits.page_bytes
                          : stream_body                ? limits.stream_bytes
                                                       : limits.still_bytes;
  up->parser.body_limit(cap);
  if (req.method == "HEAD") up->parser.skip(true);
  auto [hec, hn] = co_await http::async_read_header(up->stream, up->buffer, up->parser, tuple_awaitable);
  if (hec) co_return refusal(502, "the drone's answer is not HTTP: " + hec.message());

  const auto& head = up->parser.get();
  const unsigned status = head.result_int();
  std::string type(head[http::field::content_type]);
  // A camera's success must be a picture; its error statuses pass through unchanged.
  if (grant->use == RelayUse::Camera && status >= 200 && status < 300 && !picture_type(type))
    co_return refusal(502, "the drone answered no picture");

  httpd::Response r;
  // Statuses outside 200 to 599, such as a 1xx, are reported as 502.
  r.status = status >= 200 && status < 600 ? status : 502;
  r.content_type = type.empty() ? "application/octet-stream" : type;
  r.headers.emplace_back("Cache-Control", "no-store");
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  r.headers.emplace_back("Referrer-Policy", "no-referrer");
  if (grant->use == RelayUse::Camera) {
    // Pictures for this page's own <img> only.
    r.headers.emplace_back("Content-Security-Policy", "default-src 'none'; sandbox");
    r.headers.emplace_back("Cross-Origin-Resource-Policy", "same-origin");
  } else {
    // A drone's page gets an origin of its own, so it can never read the bridge's page or
    // call its commands.
    r.headers.emplace_back("Content-Security-Policy", "sandbox allow-scripts allow-forms allow-popups");
  }
  if (req.method == "HEAD" || up->parser.is_done()) co_return r;

  // A /quality stream may run for stream_time in all; any other body must finish within head plus
  // idle.
  const auto deadline = std::chrono::steady_clock::now() +
                        (stream_body ? std::chrono::duration_cast<std::chrono::milliseconds>(limits.stream_time)
                                     : limits.head + limits.idle);
  const auto idle = limits.idle;
  // Each round points the buffer body at piece, waits no longer than the idle time or the time
  // left before the deadline, reads, and sends what arrived. The loop stops at the deadline, at a
  // read error, or when the page stops taking pieces.
  r.stream = [up, deadline, idle](httpd::SendPiece send) -> asio::awaitable<void> {
    std::array<char, 16384> piece;
    while (!up->parser.is_done()) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) co_return;
      up->parser.get().body().data = piece.data();
      up->parser.get().body().size = piece.size();
      up->stream.expires_after(std::min<std::chrono::steady_clock::duration>(idle, deadline - now));
      auto [ec, n] = co_await http::async_read(up->stream, up->buffer, up->parser, tuple_awaitable);
      // need_buffer only means that piece is full; the next round hands the parser the buffer
      // again.
      if (ec == http::error::need_buffer) ec = {};
      // The body's size counts down as bytes land, so 16384 minus 10000 left means 6384 bytes were
      // read.
      const std::size_t got = piece.size() - up->parser.get().body().size;
      if (got && !co_await send(std::string(piece.data(), got))) co_return;
      if (ec) co_return;  // the drone went away, stalled or sent more than the cap
    }
  };
  co_return r;
}

}  // namespace vuzi::bridge
