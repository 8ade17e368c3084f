// Module web pages: what open_module shows in the browser.
#include "drone_state.hpp"

namespace vuzi::sim {

namespace {

using Awaitable = boost::asio::awaitable<httpd::Response>;

// Every module page uses this one HTML shell. The title appears in the browser tab, followed by
// the drone name, and again as the heading.
httpd::Response page(const std::string& drone, const char* module, const char* title) {
  httpd::Response r;
  r.content_type = "text/html; charset=utf-8";
  r.body = "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>" + std::string(title) + " - " + drone +
           "</title></head><body><h1>" + title + "</h1><p>Module <code>" + module + "</code> on drone " + drone +
           " (simulated).</p></body></html>\n";
  return r;
}

}  // namespace

void register_module_pages(Routes& routes) {
  struct Module {
    unsigned short port;
    const char* id;
    const char* title;
  };
  // Each entry takes the root path on its own port, so one drone shows four different pages
  // depending on which port the browser reached.
  static constexpr Module kModules[] = {
      {8080, "corvel", "Flight Control"}, {8000, "wendra", "Navigation"},
      {8200, "hoxley", "Payload Control"}, {8300, "ludrin", "Vision & Detection"}};
  for (const auto& m : kModules) {
    routes.add(m.port, "/", [m](Drone& d, const httpd::Request& req) -> Awaitable {
      // Only the bare root gets the page; any other path that reaches this handler answers 404.
      if (req.path != "/") co_return httpd::text_response(404, "not found\n");
      // Only the Flight Control page on port 8080 honours the management password; a locked client
      // gets web_page() instead.
      if (m.port == 8080 && locked_for(d, req)) co_return web_page();
      co_return page(d.config.name, m.id, m.title);
    });
  }
}

}  // namespace vuzi::sim
