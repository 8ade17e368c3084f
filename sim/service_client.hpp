#pragma once
// The drone's side of the workspace service: a plain HTTP client for the two requests a
// drone makes there (its assigned build, and the report that it installed it). Beast stays
// in the source file.
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <string>

namespace vuzi::sim {

struct ServiceAnswer {
  bool ok = false;       // an HTTP answer arrived (any status)
  unsigned status = 0;
  std::string body;
  std::string error;     // why no answer arrived
};

// METHOD base_url + path (path starts with "/"), with a JSON body when `json` is not empty.
// `base_url` is "http://host[:port][/prefix]"; other schemes are refused.
boost::asio::awaitable<ServiceAnswer> service_request(std::string method, std::string base_url, std::string path,
                                                      std::string json, std::chrono::milliseconds limit);

}  // namespace vuzi::sim
