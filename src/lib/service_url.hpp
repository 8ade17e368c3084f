#pragma once
// Where the page finds the workspace service: a base URL handed to the page as a
// <meta name="vuzi-service-url"> element. Absent, the page uses the local default.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vuzi::app {

// Name of the optional settings file in the data folder ({"service_url": "https://…", …}).
inline constexpr const char* kSettingsFileName = "settings.json";

// An absolute http or https URL with a host and neither credentials, query nor fragment,
// without its trailing slashes; nothing for anything else.
std::optional<std::string> checked_service_url(std::string_view text);

// "scheme://host[:port]" of a checked URL.
std::string url_origin(std::string_view checked_url);

// The text of one string member of the data folder's settings file; nothing when the file,
// the member or a string value is missing, or the file is not a JSON object.
std::optional<std::string> settings_text(const std::optional<std::filesystem::path>& data_folder, std::string_view member);

// VUZI_SERVICE_URL when set, else `service_url` of the data folder's settings file.
// A value that is not a usable URL counts as none.
std::optional<std::string> configured_service_url(const std::optional<std::filesystem::path>& data_folder);

// Text safe inside a double-quoted HTML attribute.
std::string html_attribute(std::string_view text);

// The page with <meta name="NAME" content="CONTENT"> added at the start of its <head>.
std::string inject_meta(std::string html, std::string_view name, std::string_view content);

}  // namespace vuzi::app
