#pragma once
// The embedded page: files compiled into the program (a GResource built from ui/dist,
// or our own small page when the page has not been built), served to the web view.
#include <glib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/page_files.hpp"
#include "lib/map_origins.hpp"

namespace vuzi::shell {

// Origin of the page and the start URL.
inline constexpr const char* kPageScheme = "vuzi";
inline constexpr const char* kPageOrigin = "vuzi://app";
inline constexpr const char* kStartUrl = "vuzi://app/index.html";

struct BytesDeleter {
  void operator()(GBytes* b) const { g_bytes_unref(b); }
};
using BytesPtr = std::unique_ptr<GBytes, BytesDeleter>;

struct PageAnswer {
  int status = 404;
  std::string mime;
  BytesPtr body;
};

// The answer for the path of a page URL ("/index.html", "/assets/app.js"; query and
// fragment already removed). "/" is the start page; a path without a file extension
// that names no file is a route of the page and gets the start page too.
PageAnswer serve_page(std::string_view path);
// A file of a saved map area ("ID/t/Z/X/Y" and the like, below "/offline/").
PageAnswer serve_saved_area(const std::filesystem::path& maps, std::string_view path);
// The answer for a URL of the page's scheme outside the page's origin.
PageAnswer page_not_found();

// The policy sent with every embedded answer; the service's origin joins connect-src.
std::string content_security_policy(std::string_view street_origin, std::string_view satellite_origin,
                                    std::string_view service_origin = {});
// The policy of this build's settings and the configured service.
std::string page_policy();

// The workspace service the page talks to (a checked URL), handed to the start page as
// <meta name="vuzi-service-url">. Set once at start-up, before the page is served.
void set_service_url(std::optional<std::string> url);

// The map's tile services (checked origins), handed to the start page and allowed by the
// policy; the build's until set. Set once at start-up, before the page is served.
void set_map_origins(app::MapOrigins origins);

// The embedded 256 x 256 window icon (PNG).
BytesPtr embedded_icon_png();

}  // namespace vuzi::shell
