#pragma once
// The embedded page: files compiled into the program (a GResource built from ui/dist,
// or our own small page when the page has not been built), served to the web view.
#include <glib.h>

#include <memory>
#include <string>
#include <string_view>

#include "common/page_files.hpp"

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
// The answer for a URL of the page's scheme outside the page's origin.
PageAnswer page_not_found();

// The policy sent with every embedded answer.
std::string content_security_policy(std::string_view street_origin, std::string_view satellite_origin);
// The policy of this build's settings.
const std::string& page_policy();

// The embedded 256 x 256 window icon (PNG).
BytesPtr embedded_icon_png();

}  // namespace vuzi::shell
