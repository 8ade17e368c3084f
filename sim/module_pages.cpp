// Module web pages (what open_module shows in the browser) and the camera still picture.
#include <cmath>
#include <cstdio>

#include "drone_state.hpp"

namespace vuzi::sim {

namespace {

using Awaitable = boost::asio::awaitable<httpd::Response>;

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
  static constexpr Module kModules[] = {
      {8080, "corvel", "Flight Control"}, {8000, "wendra", "Navigation"},
      {8200, "hoxley", "Payload Control"}, {8300, "ludrin", "Vision & Detection"}};
  for (const auto& m : kModules) {
    routes.add(m.port, "/", [m](Drone& d, const httpd::Request& req) -> Awaitable {
      if (req.path != "/") co_return httpd::text_response(404, "not found\n");
      if (m.port == 8080 && locked_for(d, req)) co_return web_page();
      co_return page(d.config.name, m.id, m.title);
    });
  }
  // One still picture: a horizon that tilts with time, so that a refreshing view shows motion.
  routes.add(8080, "/camera", [](Drone& d, const httpd::Request& req) -> Awaitable {
    if (locked_for(d, req)) co_return web_page();
    const double t = std::chrono::duration<double>(Clock::now() - d.started).count();
    const double tilt = 40.0 * std::sin(t / 3.0);
    char svg[768];
    std::snprintf(svg, sizeof svg,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"640\" height=\"360\" viewBox=\"0 0 640 360\">"
                  "<rect width=\"640\" height=\"360\" fill=\"#6fa8dc\"/>"
                  "<polygon points=\"0,%.1f 640,%.1f 640,360 0,360\" fill=\"#6aa84f\"/>"
                  "<text x=\"16\" y=\"32\" font-family=\"monospace\" font-size=\"20\" fill=\"#fff\">%s  t=%.1fs</text>"
                  "</svg>",
                  180.0 + tilt, 180.0 - tilt, d.config.name.c_str(), t);
    httpd::Response r;
    r.content_type = "image/svg+xml";
    r.body = svg;
    r.headers.emplace_back("Cache-Control", "no-store");
    co_return r;
  });
}

}  // namespace vuzi::sim
