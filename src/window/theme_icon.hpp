#pragma once
// The window's taskbar icon follows the desktop's colour scheme: a white mark on a dark
// desktop, a black one otherwise, read once at start.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vuzi::shell {

// The output of `gsettings get org.gnome.desktop.interface color-scheme`, or nothing
// when the tool could not be run or did not end normally. Runs it without a shell.
std::optional<std::string> query_color_scheme();

// The icon file for that output, looked up in `folder`: "icon-white.ico" for a dark
// scheme, "icon-black.ico" otherwise (also when the query failed or was not UTF-8);
// "icon.ico" when the chosen file is missing; nothing when that is missing too.
std::optional<std::filesystem::path> choose_theme_icon(
    const std::optional<std::string>& scheme_output, const std::filesystem::path& folder,
    const std::function<bool(const std::filesystem::path&)>& exists);

}  // namespace vuzi::shell
