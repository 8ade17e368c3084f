#pragma once
// The drone's side of the workspace service: a plain HTTP client for the two requests a
// drone makes there (its assigned build, and the report that it installed it), signed with
// the drone's credential. Beast stays in the source file.
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <functional>
#include <utility>
#include <vector>
#include <string>

namespace vuzi::sim {

struct ServiceAnswer {
  bool ok = false;       // an HTTP answer arrived (any status)
  unsigned status = 0;
  std::string body;
  std::string error;     // why no answer arrived
};

// Headers to add for a request, given its method, its target exactly as sent and its body.
using RequestSigner = std::function<std::vector<std::pair<std::string, std::string>>(
    const std::string& method, const std::string& target, const std::string& body)>;

// METHOD base_url + path (path starts with "/"), with a JSON body when `json` is not empty.
// `base_url` is "http://host[:port][/prefix]"; other schemes are refused.
boost::asio::awaitable<ServiceAnswer> service_request(std::string method, std::string base_url, std::string path,
                                                      std::string json, std::chrono::milliseconds limit,
                                                      RequestSigner sign = {});

}  // namespace vuzi::sim
