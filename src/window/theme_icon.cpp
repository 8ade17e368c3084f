#include "window/theme_icon.hpp"

#include <glib.h>

namespace vuzi::shell {

std::optional<std::string> query_color_scheme() {
  const char* argv[] = {"gsettings", "get", "org.gnome.desktop.interface", "color-scheme", nullptr};
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  const gboolean ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                                    GSpawnFlags(G_SPAWN_SEARCH_PATH), nullptr, nullptr, &out, &err,
                                    &status, &error);
  std::optional<std::string> result;
  if (ran && out) result = std::string(out);
  g_clear_error(&error);
  g_free(out);
  g_free(err);
  return result;
}

std::optional<std::filesystem::path> choose_theme_icon(
    const std::optional<std::string>& scheme_output, const std::filesystem::path& folder,
    const std::function<bool(const std::filesystem::path&)>& exists) {
  const bool dark = scheme_output && g_utf8_validate(scheme_output->data(), gssize(scheme_output->size()), nullptr) &&
                    scheme_output->find("prefer-dark") != std::string::npos;
  auto chosen = folder / (dark ? "icon-white.ico" : "icon-black.ico");
  if (exists(chosen)) return chosen;
  auto fallback = folder / "icon.ico";
  if (exists(fallback)) return fallback;
  return std::nullopt;
}

}  // namespace vuzi::shell
