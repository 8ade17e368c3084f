/*
 * Picks the window icon file from the desktop's colour-scheme setting. A missing file falls back
 * to the generic icon and then to nothing. File presence is checked through a caller-given
 * predicate, so the choice can be tested without a real folder.
 */
#include "window/theme_icon.hpp"

#include <glib.h>

#include "lib/theme.hpp"

namespace vuzi::shell {

std::optional<std::string> query_color_scheme() { return app::query_theme_setting(); }

std::optional<std::filesystem::path> choose_theme_icon(
    const std::optional<std::string>& scheme_output, const std::filesystem::path& folder,
    const std::function<bool(const std::filesystem::path&)>& exists) {
  // A dark scheme needs output that is present, valid UTF-8 and contains "prefer-dark". Output of
  // "'prefer-dark'\xff\xfe" fails validation and so gets the black icon.
  const bool dark = scheme_output && g_utf8_validate(scheme_output->data(), gssize(scheme_output->size()), nullptr) &&
                    scheme_output->find("prefer-dark") != std::string::npos;
  auto chosen = folder / (dark ? "icon-white.ico" : "icon-black.ico");
  if (exists(chosen)) return chosen;
  auto fallback = folder / "icon.ico";
  if (exists(fallback)) return fallback;
  return std::nullopt;
}

}  // namespace vuzi::shell
