#pragma once
// Device addresses: turning typed text into the bare host the backend talks to,
// and forming the base URL of one drone service.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace vuzi::device {

inline constexpr std::uint16_t kCorePort = 5050;
// Ports a module page may live on, in this order; the URL builder refuses any other.
inline constexpr std::array<std::uint16_t, 5> kModulePorts{5050, 8000, 8080, 8200, 8300};

bool is_module_port(long long port);

// Strict dotted-quad IPv4 (four decimal octets, no leading zeros). Network-order octets.
std::optional<std::array<std::uint8_t, 4>> parse_ipv4_strict(std::string_view text);
std::string format_ipv4(const std::array<std::uint8_t, 4>& a);
// IPv6 address text (no brackets, no zone) to its canonical short lower-case form.
std::optional<std::string> canonical_ipv6(std::string_view text);

// Host that the WHATWG URL parser gives for an http(s) URL, plus what the normaliser needs.
struct ParsedUrl {
  std::string scheme;    // lower case
  std::string username;  // as it stood, percent-encoded
  std::string password;
  std::string host;      // serialized host: domain in ASCII form, IPv4 dotted, IPv6 in brackets
  bool has_host = false;
};
// Returns nothing when the text is not a valid URL by the WHATWG rules.
std::optional<ParsedUrl> parse_url_host(std::string_view text);

// Typed text -> device address, or the user message.
Result<std::string> normalize_address(std::string_view typed);

// (host, port) -> "http://host:port" ("http://[v6]:port"), or the user message.
Result<std::string> device_base_url(std::string_view host, long long port);

// One drone endpoint kept as its parts. Requests are built from these; no URL text that
// names a host is ever parsed back into one.
struct DeviceUrl {
  std::string host;  // dotted IPv4, IPv6 without brackets, or a lower-case host name
  std::uint16_t port = 0;
  std::string target;  // path and query, beginning with "/"
  // "http://host:port/target", with an IPv6 address in brackets.
  std::string text() const;
  bool operator==(const DeviceUrl&) const = default;
};

// The endpoint `target` (beginning with "/") of a device address and a port; the host
// passes the same check as in device_base_url, the port may be any but 0.
Result<DeviceUrl> device_url(std::string_view host, std::uint16_t port, std::string_view target);

// Splits "http://host[:port][/target]" by plain rules: the authority ends at the first
// "/", "?" or "#"; the host is a bracketed IPv6 address, or what stands before the last
// ":"; the port is decimal (80 when absent); the host must pass the check above.
Result<DeviceUrl> split_device_url(std::string_view url);

}  // namespace vuzi::device
