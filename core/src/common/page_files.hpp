#pragma once
// Files of the page, wherever they are served from (the window's embedded bundle, the
// bridge's folder): the content type of each, and the one way a request path is mapped
// onto a file of the page.
#include <optional>
#include <string>
#include <string_view>

namespace vuzi {

// The content type of a page file by its name's extension (case ignored);
// "application/octet-stream" for any other.
std::string mime_for(std::string_view path);

// A request path ("/assets/app.js", percent-encoded) as a path relative to the page's
// root ("assets/app.js"): decoded, with empty and "." segments dropped. Nothing when it is
// not valid percent-encoding, holds a NUL or a backslash, or has a ".." segment. The root
// itself is the empty text.
std::optional<std::string> page_relative_path(std::string_view url_path);

}  // namespace vuzi
