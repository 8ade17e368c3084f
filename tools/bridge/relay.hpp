#pragma once
// The drone relay: lets a browser on this desktop show a drone's camera and open its module
// pages through the bridge's own origin, when the bridge runs where the drones are and the
// browser is not. The page asks for a grant with its token (POST /relay); the grant names
// one drone address that discovery reported, one port and one use, and is then spent by
// plain <img> elements and new tabs as the path "/relay/GRANT/..." (they cannot send the
// token header). Grants are random, expire when unused for a while, and reach only the
// camera's pictures or a module page's GET requests.
#include <boost/asio/awaitable.hpp>
#include <boost/json/fwd.hpp>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "httpd.hpp"

namespace vuzi::bridge {

enum class RelayUse { Camera, Page };

struct Grant {
  std::string address;  // a device address discovery reported
  unsigned short port = 0;
  RelayUse use = RelayUse::Camera;
  std::chrono::steady_clock::time_point expires;
};

struct RelayLimits {
  std::chrono::milliseconds connect{3000};
  std::chrono::milliseconds head{5000};      // from connecting to the answer's head
  std::chrono::milliseconds idle{10000};     // longest pause inside a body
  std::size_t page_bytes = 8u << 20;         // a module page's answer
  std::size_t still_bytes = 4u << 20;        // one still picture
  std::size_t stream_bytes = 2048u << 20;    // a picture stream, at most
  std::chrono::seconds stream_time{30 * 60};  // a picture stream, at most
};

inline constexpr std::chrono::minutes kGrantIdle{10};
inline constexpr std::size_t kMaxGrants = 512;

class RelayGrants {
 public:
  using Clock = std::chrono::steady_clock;

  // Remembers the drone addresses in a `list_drones` or `discover_drone` answer.
  void learn(const boost::json::value& answer);
  bool known(const std::string& address) const;

  // A new grant id for (address, port, use), or why there is none.
  Result<std::string> grant(const std::string& address, long long port, RelayUse use, Clock::time_point now = Clock::now());
  // The live grant of that id (its idle time starts again), or nothing.
  std::optional<Grant> find(const std::string& id, Clock::time_point now = Clock::now());

 private:
  mutable std::mutex mu_;
  std::set<std::string> addresses_;
  std::map<std::string, Grant> grants_;
};

// Whether a grant of `use` on `port` may fetch `path`: the camera's "/quality" and "/camera"
// on 8080; a module page's own paths on the module ports (on 8080 only its page and static
// files, never the module service's commands).
bool relay_path_allowed(RelayUse use, unsigned short port, std::string_view path);

// Answers a request for "/relay/GRANT/REST" (the bridge has checked host and origin).
boost::asio::awaitable<httpd::Response> serve_relay(RelayGrants& grants, const httpd::Request& req,
                                                    const RelayLimits& limits = {});

// Answers POST /relay with {"address", "port", "use"} (the bridge has checked the token):
// {"ok": "/relay/GRANT/"} or {"error": MESSAGE}.
httpd::Response grant_relay(RelayGrants& grants, const std::string& body);

}  // namespace vuzi::bridge
