#pragma once
// The device client: the one HTTP client through which the backend talks to drones.
// Plain HTTP/1.1, a total time limit per request (connect, send and the whole answer),
// no headers of its own beyond what the protocol needs (Host, and Content-Length on a
// body), and a cap on the answer size because a drone is not trusted. Like any HTTP/1.1
// client it keeps connections open between requests to the same host and port: a GET
// reuses one (and goes again on a new connection if the drone closed it meanwhile); a
// POST always takes a new one, so an operation is never sent twice.
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/result.hpp"

namespace vuzi::device {

using Millis = std::chrono::milliseconds;

inline constexpr Millis kDefaultLimit{5000};
inline constexpr std::size_t kMaxAnswerBytes = 8 * 1024 * 1024;

enum class Method { Get, Post };

struct HttpRequest {
  Method method = Method::Get;
  std::string url;               // "http://host:port/path?query"
  std::optional<Millis> limit;   // replaces the client's own limit when set
  std::string body;              // sent with POST
};

struct HttpAnswer {
  unsigned status = 0;
  std::string body;
};

// The failure text of a request is the client's own description (time-out, refused...).
using HttpResult = Result<HttpAnswer>;

class DeviceClient {
 public:
  virtual ~DeviceClient() = default;
  virtual boost::asio::awaitable<HttpResult> send(HttpRequest request) = 0;

  boost::asio::awaitable<HttpResult> get(std::string url, std::optional<Millis> limit = std::nullopt);
};

// A client with the given default time limit per request.
std::unique_ptr<DeviceClient> make_http_client(Millis default_limit);

// The process-wide client (5 s default), created on first use and shared without a lock.
DeviceClient& shared_device_client();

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
