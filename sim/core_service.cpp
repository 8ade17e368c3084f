// Core service (port 5050): identity, and the endpoints the other services add.
#include "sim.hpp"

namespace vuzi::sim {

void register_core_service(Routes& routes) {
  routes.add(5050, "/hkey", [](Drone& d, const httpd::Request&) -> boost::asio::awaitable<httpd::Response> {
    std::string key;
    bool wrong;
    {
      std::lock_guard l(d.mu);
      key = d.config.hkey;
      auto it = d.config.faults.find("/hkey");
      wrong = it != d.config.faults.end() && it->second == "wrong_key";
    }
    if (wrong) key = key.substr(0, 31);  // one digit short: not a hardware key
    co_return httpd::text_response(200, key + "\n");
  });
}

}  // namespace vuzi::sim
