#pragma once
// The device client: the one HTTP client through which the backend talks to drones.
// Plain HTTP/1.1, a total time limit per request (connect, send and the whole answer),
// no headers of its own beyond what the protocol needs (Host, and Content-Length on a
// body), and a cap on the answer size because a drone is not trusted. Like any HTTP/1.1
// client it keeps connections open between requests to the same host and port, within one
// cap for every host together (idle_pool.hpp): a GET reuses one (and goes again on a new
// connection if the drone closed it meanwhile); a POST always takes a new one, so an
// operation is never sent twice.
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "common/result.hpp"
#include "device/address.hpp"
#include "device/idle_pool.hpp"

namespace vuzi::device {

using Millis = std::chrono::milliseconds;

inline constexpr Millis kDefaultLimit{5000};
inline constexpr std::size_t kMaxAnswerBytes = 8 * 1024 * 1024;

enum class Method { Get, Post };

struct HttpRequest {
  HttpRequest() = default;
  // A request to the endpoint a device URL names; `url` is its text.
  HttpRequest(Method m, DeviceUrl to, std::optional<Millis> limit = std::nullopt, std::string body = {});
  // A request given as URL text; the client splits it by the plain rules of
  // split_device_url (a text that does not split fails as an invalid request address).
  HttpRequest(Method m, std::string url, std::optional<Millis> limit = std::nullopt, std::string body = {});

  Method method = Method::Get;
  std::string url;               // "http://host:port/path?query", as the request is described
  std::optional<Millis> limit;   // replaces the client's own limit when set
  std::string body;              // sent with POST
  std::optional<DeviceUrl> to;   // where the request goes: host, port and target
};

struct HttpAnswer {
  unsigned status = 0;
  std::string body;
};

// The failure text of a request is the client's own description (time-out, refused...).
using HttpResult = Result<HttpAnswer>;

// This computer ran out of descriptors, buffers or memory while making a request. It is
// thrown, not returned: it is a fault of ours, and no command may report it as a drone
// that did not answer.
class LocalExhaustion : public std::runtime_error {
 public:
  // `what` is the system's description ("too many open files").
  explicit LocalExhaustion(const std::string& what)
      : std::runtime_error("this computer ran out of resources for drone connections: " + what) {}
};
// Writes the first one the process meets to standard error; later ones are not repeated.
void log_once(const LocalExhaustion& e);

class DeviceClient {
 public:
  virtual ~DeviceClient() = default;
  virtual boost::asio::awaitable<HttpResult> send(HttpRequest request) = 0;

  boost::asio::awaitable<HttpResult> get(DeviceUrl url, std::optional<Millis> limit = std::nullopt);
  boost::asio::awaitable<HttpResult> get(std::string url, std::optional<Millis> limit = std::nullopt);
};

// A client with the given default time limit per request, keeping idle connections
// within the given limits.
std::unique_ptr<DeviceClient> make_http_client(Millis default_limit, IdlePool::Limits pool = {});

// TCP connect with a time limit, for the sweeps and the gateway scan.
enum class ConnectOutcome { Connected, Refused, Reset, TimedOut, OtherError };
struct ConnectResult {
  ConnectOutcome outcome = ConnectOutcome::OtherError;
  Millis elapsed{0};
};
boost::asio::awaitable<ConnectResult> tcp_connect(std::string ipv4, std::uint16_t port, Millis limit);

// Standard reason phrase of an HTTP status ("404 Not Found"); "<unknown status code>" otherwise.
std::string status_text(unsigned status);

// Body bytes as text, invalid UTF-8 sequences replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace vuzi::device
