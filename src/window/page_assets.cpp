/*
 * Serves the files of the page compiled into the program as a GResource bundle, plus saved map
 * area files read from disk, as status, MIME type and bytes for the window's scheme handler. HTML
 * answers get the map tile origins and the optional workspace service URL injected before they are
 * served. Those two settings live in function-local statics that set_service_url and
 * set_map_origins replace and that every request reads, as does the content security policy built
 * by page_policy.
 */
#include "window/page_assets.hpp"

#include "lib/offline_archive.hpp"

#include "lib/map_origins.hpp"
#include "lib/service_url.hpp"

#include <gio/gio.h>

#include <optional>
#include <utility>

// The bundle compiled into the program (see src/cmake/page_manifest.cmake).
extern "C" GResource* vuzi_page_get_resource(void);
// Called on the first lookup so the bundle is registered before any resource is read.
extern "C" void vuzi_page_register_resource(void);

namespace vuzi::shell {
namespace {

// The settings handed to the page, set once at start-up.
std::optional<std::string>& service_url() {
  // A function-local static sidesteps initialization order; it stays empty until set_service_url
  // is called.
  static std::optional<std::string> url;
  return url;
}
app::MapOrigins& map_origins() {
  // Starts with the build's origins until set_map_origins replaces them.
  static app::MapOrigins origins = app::built_map_origins();
  return origins;
}

constexpr const char* kPageRoot = "/com/norvale/vuzi/page";
constexpr const char* kIconPath = "/com/norvale/vuzi/icons/icon-256.png";

// The resource path for a page path (common/page_files.hpp maps it).
std::optional<std::string> resource_path(std::string_view path) {
  // A path page_relative_path rejects gives nullopt, which serve_page answers with 400; an empty
  // relative path maps to index.html.
  auto rel = page_relative_path(path);
  if (!rel) return std::nullopt;
  return std::string(kPageRoot) + "/" + (rel->empty() ? "index.html" : *rel);
}

// A missing resource gives a null BytesPtr; the lookup error is not kept.
BytesPtr lookup(const std::string& resource) {
  // Registered on first use (registering from the bundle's own constructor would be lost
  // when the linker drops the unreferenced object from the static library).
  static const bool registered = (vuzi_page_register_resource(), true);
  (void)registered;
  GBytes* b = g_resource_lookup_data(vuzi_page_get_resource(), resource.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  return BytesPtr(b);
}

// Only the last segment counts: "/assets/app.js" has an extension, "/v1.2/overview" does not.
bool has_extension(std::string_view path) {
  auto slash = path.rfind('/');
  auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return name.find('.') != std::string_view::npos;
}

}  // namespace

namespace {
// The start page with its settings handed to it: the map's tile services, and the
// workspace service when one is configured.
BytesPtr with_settings(BytesPtr page) {
  // A null page is passed through so the callers' missing-file handling still applies.
  if (!page) return page;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(page.get(), &size));
  // The bytes are copied into a string, rewritten, and returned as new bytes; the bundle's data is
  // never changed.
  std::string html = app::inject_map_origins(std::string(data, size), map_origins());
  if (const auto& url = service_url()) html = app::inject_meta(std::move(html), "vuzi-service-url", *url);
  return BytesPtr(g_bytes_new(html.data(), html.size()));
}
}  // namespace

PageAnswer serve_page(std::string_view path) {
  PageAnswer answer;
  auto resource = resource_path(path);
  if (!resource) {
    // A rejected path keeps no body, and the block below answers it as a bad request.
    answer.status = 400;
  } else if (auto body = lookup(*resource)) {
    answer.status = 200;
    answer.mime = mime_for(*resource);
    answer.body = std::move(body);
  } else if (!has_extension(*resource)) {
    // A route of the page (a reload on "/overview"): the page itself handles it.
    answer.status = 200;
    answer.mime = mime_for(".html");
    answer.body = lookup(std::string(kPageRoot) + "/index.html");
    if (!answer.body) answer.status = 404;
  }
  // Every HTML answer, route fallbacks included, gets the settings, except lab-ua.html, which is
  // served as stored.
  if (answer.body && answer.mime == mime_for(".html") && *resource != std::string(kPageRoot) + "/lab-ua.html")
    answer.body = with_settings(std::move(answer.body));
  if (!answer.body) {
    if (answer.status == 400) {
      answer.mime = "text/plain; charset=utf-8";
      // 11 is the length of "bad request"; static bytes need no copy.
      answer.body = BytesPtr(g_bytes_new_static("bad request", 11));
    } else {
      answer = page_not_found();
    }
  }
  return answer;
}

PageAnswer serve_saved_area(const std::filesystem::path& maps, std::string_view path) {
  auto found = offline::serve(maps, path);
  // Any status other than 200 from the archive becomes the same plain 404 as a missing page file.
  if (found.status != 200) return page_not_found();
  PageAnswer answer;
  answer.status = 200;
  answer.mime = found.mime;
  // The string is moved to the heap so the bytes can point at its buffer without copying; the free
  // function deletes it when the last reference goes.
  auto* copy = new std::string(std::move(found.body));
  answer.body = BytesPtr(g_bytes_new_with_free_func(copy->data(), copy->size(),
                                                    [](gpointer p) { delete static_cast<std::string*>(p); }, copy));
  return answer;
}

PageAnswer page_not_found() {
  PageAnswer answer;
  answer.status = 404;
  answer.mime = "text/plain; charset=utf-8";
  // 9 is the length of "not found".
  answer.body = BytesPtr(g_bytes_new_static("not found", 9));
  return answer;
}

std::string content_security_policy(std::string_view street, std::string_view satellite, std::string_view service) {
  std::string maps;
  for (auto origin : {street, satellite})
    if (!origin.empty()) maps.append(" ").append(origin);
  const std::string extra = service.empty() ? "" : " " + std::string(service);
  return "default-src 'self'; "
         "img-src 'self' vuzi: data: blob: http:" + maps + "; "
         "style-src 'self' 'unsafe-inline'; "
         "font-src 'self' data:; "
         "connect-src 'self' ipc: http://ipc.localhost" + maps + " http://127.0.0.1:* http://localhost:* https:" + extra;
}

void set_service_url(std::optional<std::string> url) { service_url() = std::move(url); }

void set_map_origins(app::MapOrigins origins) { map_origins() = std::move(origins); }

std::string page_policy() {
  const auto& url = service_url();
  const auto& maps = map_origins();
  // The service URL is reduced to its origin for the policy; with no service nothing is added.
  return content_security_policy(maps.street, maps.satellite, url ? app::url_origin(*url) : "");
}

BytesPtr embedded_icon_png() { return lookup(kIconPath); }

}  // namespace vuzi::shell
