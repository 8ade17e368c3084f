/*
 * Turns configured text into a usable service base URL and puts it into a page.
 * configured_service_url takes a non-empty VUZI_SERVICE_URL, or else the service_url string that
 * settings_text reads from the data folder's JSON file, and runs either through
 * checked_service_url. url_origin cuts a checked URL down to scheme, host and port. inject_meta
 * escapes both name and content with html_attribute before placing the element.
 */
#include "lib/service_url.hpp"

#include <boost/json/parse.hpp>
#include <boost/url/parse.hpp>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace vuzi::app {

std::optional<std::string> checked_service_url(std::string_view text) {
  auto parsed = boost::urls::parse_absolute_uri(text);
  if (!parsed) return std::nullopt;
  const auto& u = *parsed;
  const auto scheme = u.scheme_id();
  if (scheme != boost::urls::scheme::http && scheme != boost::urls::scheme::https) return std::nullopt;
  if (!u.has_authority() || u.encoded_host().empty() || u.has_userinfo() || u.has_query() || u.has_fragment())
    return std::nullopt;
  std::string out(u.buffer());
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::string url_origin(std::string_view checked_url) {
  auto parsed = boost::urls::parse_absolute_uri(checked_url);
  if (!parsed) return {};
  std::string out = std::string(parsed->scheme()) + "://" + std::string(parsed->encoded_host_and_port());
  return out;
}

std::optional<std::string> settings_text(const std::optional<std::filesystem::path>& data_folder, std::string_view member) {
  if (!data_folder) return std::nullopt;
  std::ifstream in(*data_folder / kSettingsFileName, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  boost::system::error_code ec;
  auto v = boost::json::parse(text, ec);
  if (ec || !v.is_object()) return std::nullopt;
  auto it = v.get_object().find(member);
  if (it == v.get_object().end() || !it->value().is_string()) return std::nullopt;
  return std::string(it->value().get_string());
}

std::optional<std::string> configured_service_url(const std::optional<std::filesystem::path>& data_folder) {
  // A non-empty variable wins even when it is not a usable URL: the result is then nothing, and
  // the settings file is not read.
  if (const char* env = std::getenv("VUZI_SERVICE_URL"); env && *env) return checked_service_url(env);
  auto text = settings_text(data_folder, "service_url");
  if (!text) return std::nullopt;
  return checked_service_url(*text);
}

std::string html_attribute(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string inject_meta(std::string html, std::string_view name, std::string_view content) {
  const std::string meta = "<meta name=\"" + html_attribute(name) + "\" content=\"" + html_attribute(content) + "\">";
  auto head = html.find("<head>");
  // Offset 6 is the length of "<head>". Only that exact lowercase tag without attributes matches;
  // any other page gets the element in front of everything.
  if (head != std::string::npos) return html.insert(head + 6, meta);
  return meta + html;
}

}  // namespace vuzi::app
