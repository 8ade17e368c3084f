#include "window/gio_opener.hpp"

#include <gio/gio.h>

namespace vuzi::shell {

bool GioOpener::allowed(const std::string& url) {
  const char* u = url.c_str();
  return g_str_has_prefix(u, "https://") || g_str_has_prefix(u, "http://") || g_str_has_prefix(u, "mailto:");
}

Status GioOpener::open(const std::string& url) {
  if (!allowed(url)) return fail("could not open a browser: not a web link: " + url);
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        g_app_info_launch_default_for_uri_async(static_cast<std::string*>(p)->c_str(), nullptr, nullptr, nullptr,
                                                nullptr);
        return G_SOURCE_REMOVE;
      },
      new std::string(url), [](gpointer p) { delete static_cast<std::string*>(p); });
  return success();
}

}  // namespace vuzi::shell
