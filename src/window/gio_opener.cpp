#include "window/gio_opener.hpp"

#include <gio/gio.h>

#include <chrono>
#include <future>
#include <memory>

namespace vuzi::shell {

namespace {

// Hands the link to the desktop's handler; the handler's refusal is the message.
Status launch(const std::string& url) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return success();
  std::string message = error && error->message ? error->message : "no application opens this link";
  g_clear_error(&error);
  return fail("could not open a browser: " + message);
}

struct Launch {
  std::string url;
  std::shared_ptr<std::promise<Status>> done;
};

constexpr auto kMainLoopWait = std::chrono::seconds(5);

}  // namespace

bool GioOpener::allowed(const std::string& url) {
  const char* u = url.c_str();
  return g_str_has_prefix(u, "https://") || g_str_has_prefix(u, "http://") || g_str_has_prefix(u, "mailto:");
}

Status GioOpener::open(const std::string& url) {
  if (!allowed(url)) return fail("could not open a browser: not a web link: " + url);
  // GIO launches on the main loop; the caller waits for its word so that a desktop without
  // a browser is reported, not swallowed. The main loop itself launches at once.
  if (g_main_context_is_owner(g_main_context_default())) return launch(url);
  auto done = std::make_shared<std::promise<Status>>();
  auto answer = done->get_future();
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        auto* job = static_cast<Launch*>(p);
        job->done->set_value(launch(job->url));
        return G_SOURCE_REMOVE;
      },
      new Launch{url, done}, [](gpointer p) { delete static_cast<Launch*>(p); });
  if (answer.wait_for(kMainLoopWait) != std::future_status::ready)
    return fail("could not open a browser: the desktop did not answer in time");
  return answer.get();
}

}  // namespace vuzi::shell
