/*
 * Maps page file names to content types by suffix, and request paths to paths under the page's
 * root, refusing any that could leave it.
 */
#include "common/page_files.hpp"

#include <array>
#include <utility>

#include "common/text.hpp"

namespace vuzi {

std::string mime_for(std::string_view path) {
  // The array size must equal the entry count: a spare entry would be an empty suffix, which every
  // path ends with.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".pbf", "application/x-protobuf"},
      {".xml", "application/xml"},
  }};
  // Lower-cased once so that "App.JS" matches ".js".
  const std::string lower = ascii_lower(path);
  for (const auto& [ext, type] : kTypes)
    if (std::string_view(lower).ends_with(ext)) return std::string(type);
  return "application/octet-stream";
}

std::optional<std::string> page_relative_path(std::string_view url_path) {
  // Decoding comes before splitting, so "%2F" acts as a separator and "%2e%2e" is caught as "..".
  auto decoded = percent_decode(url_path);
  if (!decoded) return std::nullopt;
  // Refused since a backslash separates folders on Windows and could hide a "..".
  if (decoded->find('\0') != std::string::npos || decoded->find('\\') != std::string::npos) return std::nullopt;
  std::string rel;
  std::string_view rest = *decoded;
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const auto seg = rest.substr(0, slash);
    // A ".." segment is refused, not resolved; "..b" is an ordinary name.
    if (seg == "..") return std::nullopt;
    if (!seg.empty() && seg != ".") {
      if (!rel.empty()) rel += '/';
      rel += seg;
    }
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return rel;
}

}  // namespace vuzi
