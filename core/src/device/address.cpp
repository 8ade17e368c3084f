#include "device/address.hpp"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "common/text.hpp"
#include "device/idna.hpp"

namespace vuzi::device {

namespace {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }


// WHATWG IPv4 number: "0x" hex, leading "0" octal, else decimal. Nothing on failure.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  // An empty part, as between the dots of "1..2", is no number and fails the whole address.
  if (part.empty()) return std::nullopt;
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  if (part.empty()) return 0;
  std::uint64_t v = 0;
  for (char c : part) {
    int d;
    if (is_digit(c)) d = c - '0';
    else if (radix == 16 && is_hex(c)) d = lower(c) - 'a' + 10;
    else return std::nullopt;
    // Refuses digits the radix lacks: "09" is octal, so the 9 fails.
    if (d >= radix) return std::nullopt;
    v = v * radix + d;
    // The cap, 2^40 - 1, is above every limit the caller tests (at most 2^32), so a capped value
    // still fails there, and a long run of digits cannot wrap the 64-bit sum.
    if (v > 0xFFFFFFFFFFull) v = 0xFFFFFFFFFFull;  // saturate: only "too big" matters
  }
  return v;
}

bool ends_in_number(std::string_view host) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    auto dot = host.find('.', start);
    parts.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // One trailing dot is allowed, so "1.2.3.4." ends in "4"; an empty host has no number.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  auto last = parts.back();
  // True for "example.10" as for "0x1f"; a bare "0x" counts too, since all_of over nothing holds.
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_digit)) return true;
  if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X'))
    return std::all_of(last.begin() + 2, last.end(), is_hex);
  return false;
}

// WHATWG IPv4 parser; nothing on failure.
std::optional<std::string> parse_whatwg_ipv4(std::string_view host) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    auto dot = host.find('.', start);
    parts.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // Drops one empty last part, so a single trailing dot is accepted; a second one leaves an empty
  // part that fails below.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> nums;
  for (auto p : parts) {
    auto n = ipv4_number(p);
    if (!n) return std::nullopt;
    nums.push_back(*n);
  }
  for (size_t i = 0; i + 1 < nums.size(); ++i)
    if (nums[i] > 255) return std::nullopt;
  std::uint64_t limit = 1ull << (8 * (5 - nums.size()));
  if (nums.back() >= limit) return std::nullopt;
  std::uint64_t ipv4 = nums.back();
  for (size_t i = 0; i + 1 < nums.size(); ++i) ipv4 += nums[i] << (8 * (3 - i));
  std::array<std::uint8_t, 4> a{std::uint8_t(ipv4 >> 24), std::uint8_t(ipv4 >> 16), std::uint8_t(ipv4 >> 8),
                                std::uint8_t(ipv4)};
  return format_ipv4(a);
}

// UTF-8 text as Unicode code points; nothing for text that is not valid UTF-8.
std::optional<std::vector<std::uint32_t>> utf8_code_points(std::string_view s) {
  std::vector<std::uint32_t> out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the sequence length; a stray continuation byte or a lead byte of 0xF8 or
    // above gives 0 and fails, as does a sequence cut short by the end.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
    if (len == 0 || i + len > s.size()) return std::nullopt;
    std::uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1f) : len == 3 ? (c & 0x0f) : (c & 0x07);
    for (std::size_t k = 1; k < len; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xc0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (b & 0x3f);
    }
    static constexpr std::uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, values above U+10FFFF and surrogates; the two bytes C0 80, for
    // example, give code point 0, below the 0x80 that a two-byte form needs.
    if (cp < kMin[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return std::nullopt;
    out.push_back(cp);
    i += len;
  }
  return out;
}

bool forbidden_domain_char(unsigned char c) {
  if (c <= 0x20 || c == 0x7f) return true;
  switch (c) {
    // "%" is on the list, so a "%" that the lenient decoding kept, as in "a%zz", still refuses the
    // host.
    case '#': case '%': case '/': case ':': case '<': case '>': case '?': case '@':
    case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// WHATWG host parser for special schemes. Returns the serialized host.
std::optional<std::string> parse_special_host(std::string_view input) {
  if (input.empty()) return std::nullopt;
  // A bracketed host must be IPv6; it is rewritten by canonical_ipv6 and bracketed again.
  if (input.front() == '[') {
    if (input.back() != ']') return std::nullopt;
    auto v6 = canonical_ipv6(input.substr(1, input.size() - 2));
    if (!v6) return std::nullopt;
    return "[" + *v6 + "]";
  }
  // Decoding comes first, so "ex%61mple.com" is read as "example.com" before any check.
  std::string domain = percent_decode_lenient(input);
  // Decoded control characters (an encoded NUL above all, which would cut the name short
  // at the IDNA step) are never part of a host name.
  for (unsigned char c : domain)
    if (c < 0x20 || c == 0x7f) return std::nullopt;
  std::string ascii;
  bool all_ascii = std::all_of(domain.begin(), domain.end(), [](char c) { return (unsigned char)c < 0x80; });
  bool has_ace = false;
  {
    auto l = ascii_lower(domain);
    // A label starting "xn--" sends even an all-ASCII name to idna_to_ascii instead of only
    // lowercasing it.
    has_ace = l.rfind("xn--", 0) == 0 || l.find(".xn--") != std::string::npos;
  }
  if (all_ascii && !has_ace) {
    ascii = ascii_lower(domain);
  } else {
    auto code_points = utf8_code_points(domain);
    if (!code_points) return std::nullopt;
    // The name goes to IDNA with its length, never as a C string.
    auto converted = idna_to_ascii(*code_points);
    if (!converted) return std::nullopt;
    ascii = ascii_lower(*converted);
  }
  if (ascii.empty()) return std::nullopt;
  for (unsigned char c : ascii)
    if (forbidden_domain_char(c)) return std::nullopt;
  if (ends_in_number(ascii)) return parse_whatwg_ipv4(ascii);
  return ascii;
}

bool valid_host_name(std::string_view host) {
  // The limits are 253 bytes in all and 1 to 63 per label; the empty-label rule refuses "a..b", a
  // leading dot and a trailing dot alike.
  if (host.empty() || host.size() > 253) return false;
  size_t start = 0;
  for (;;) {
    auto dot = host.find('.', start);
    auto label = host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (label.empty() || label.size() > 63) return false;
    if (label.front() == '-' || label.back() == '-') return false;
    for (char c : label)
      if (!(is_ascii_alpha(c) || is_digit(c) || c == '-')) return false;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return true;
}

}  // namespace

bool is_module_port(long long port) {
  return std::find(kModulePorts.begin(), kModulePorts.end(), port) != kModulePorts.end();
}

std::optional<std::array<std::uint8_t, 4>> parse_ipv4_strict(std::string_view text) {
  std::array<std::uint8_t, 4> out{};
  size_t i = 0;
  for (int octet = 0; octet < 4; ++octet) {
    if (octet > 0) {
      if (i >= text.size() || text[i] != '.') return std::nullopt;
      ++i;
    }
    size_t start = i;
    unsigned v = 0;
    while (i < text.size() && is_digit(text[i]) && i - start < 3) v = v * 10 + unsigned(text[i++] - '0');
    size_t len = i - start;
    if (len == 0 || v > 255) return std::nullopt;
    if (len > 1 && text[start] == '0') return std::nullopt;
    out[octet] = std::uint8_t(v);
  }
  // Anything after the fourth octet, such as ":80", refuses the text.
  if (i != text.size()) return std::nullopt;
  return out;
}

std::string format_ipv4(const std::array<std::uint8_t, 4>& a) {
  return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." +
         std::to_string(a[3]);
}

std::optional<ParsedUrl> parse_url_host(std::string_view text) {
  // The URL standard strips ASCII tab and newline anywhere, and C0/space at both ends.
  std::string input;
  for (char c : text)
    if (c != '\t' && c != '\n' && c != '\r') input.push_back(c);
  while (!input.empty() && (unsigned char)input.front() <= 0x20) input.erase(input.begin());
  while (!input.empty() && (unsigned char)input.back() <= 0x20) input.pop_back();

  ParsedUrl url;
  auto colon = input.find(':');
  if (colon == std::string::npos || colon == 0 || !is_ascii_alpha(input[0])) return std::nullopt;
  for (size_t i = 0; i < colon; ++i) {
    char c = input[i];
    if (!(is_ascii_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.')) return std::nullopt;
  }
  url.scheme = ascii_lower(input.substr(0, colon));
  std::string_view rest = std::string_view(input).substr(colon + 1);

  static constexpr std::string_view special[] = {"http", "https", "ws", "wss", "ftp", "file"};
  bool is_special = std::find(std::begin(special), std::end(special), url.scheme) != std::end(special);
  if (!is_special) {
    // Only the shape matters here: a non-HTTP scheme is refused by the caller.
    if (rest.substr(0, 2) == "//") {
      auto auth = rest.substr(2);
      auto end = auth.find_first_of("/?#");
      auth = auth.substr(0, end);
      auto at = auth.rfind('@');
      url.host = std::string(at == std::string_view::npos ? auth : auth.substr(at + 1));
      url.has_host = true;
    }
    return url;
  }
  if (url.scheme == "file") {
    url.has_host = false;
    return url;
  }
  while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
  auto end = rest.find_first_of("/\\?#");
  std::string_view authority = rest.substr(0, end);
  // The last "@" ends the user info: in "a@b@host" the username is "a@b".
  auto at = authority.rfind('@');
  std::string_view hostport = authority;
  if (at != std::string_view::npos) {
    auto userinfo = authority.substr(0, at);
    hostport = authority.substr(at + 1);
    auto c = userinfo.find(':');
    url.username = std::string(userinfo.substr(0, c));
    if (c != std::string_view::npos) url.password = std::string(userinfo.substr(c + 1));
  }
  // Host ends at the first ":" outside brackets.
  std::string_view host = hostport, port;
  bool in_brackets = false;
  for (size_t i = 0; i < hostport.size(); ++i) {
    char c = hostport[i];
    if (c == '[') in_brackets = true;
    else if (c == ']') in_brackets = false;
    else if (c == ':' && !in_brackets) {
      host = hostport.substr(0, i);
      port = hostport.substr(i + 1);
      break;
    }
  }
  if (host.empty()) return std::nullopt;
  if (!port.empty()) {
    if (!std::all_of(port.begin(), port.end(), is_digit)) return std::nullopt;
    auto digits = port;
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    if (digits.size() > 5 || std::stoul(std::string(digits)) > 65535) return std::nullopt;
  }
  auto parsed = parse_special_host(host);
  if (!parsed) return std::nullopt;
  url.host = *parsed;
  url.has_host = true;
  return url;
}

Result<std::string> normalize_address(std::string_view typed) {
  auto text = trim_ascii(typed);
  if (text.empty()) return fail("enter a hostname or IP address");

  std::string host;
  if (auto v4 = parse_ipv4_strict(text)) {
    host = format_ipv4(*v4);
  } else if (auto v6 = canonical_ipv6(text)) {
    host = *v6;
  } else {
    std::string url_text(text);
    // Text with no scheme is read as an http URL, so "example.com/x" yields the host
    // "example.com".
    if (url_text.find("://") == std::string::npos) url_text = "http://" + url_text;
    auto url = parse_url_host(url_text);
    if (!url) return fail("enter a valid hostname or IP address");
    if (url->scheme != "http" && url->scheme != "https") return fail("only HTTP device addresses are supported");
    if (!url->username.empty() || !url->password.empty()) return fail("an address cannot contain credentials");
    if (!url->has_host || url->host.empty()) return fail("enter a valid hostname or IP address");
    host = url->host;
    const std::size_t before = host.size();
    while (!host.empty() && host.back() == '.') host.pop_back();
    host = ascii_lower(host);
    // Without its final dots a name may read as something else ("110.." as the number
    // 110, an IPv4 address): the address is what the shortened name reads as, so that
    // normalising an address already normal changes nothing.
    if (host.size() != before && !host.empty()) return normalize_address(host);
  }
  // The base URL is built only to check the host: a name such as "a_b" passes the URL parse but
  // fails valid_host_name here.
  auto base = device_base_url(host, kCorePort);
  if (!base) return fail(base.error());
  return host;
}

Result<std::string> device_base_url(std::string_view host, long long port) {
  if (!is_module_port(port)) return fail("port " + std::to_string(port) + " is not a module port");
  const std::string p = std::to_string(port);
  if (auto v4 = parse_ipv4_strict(host)) return "http://" + format_ipv4(*v4) + ":" + p;
  if (auto v6 = canonical_ipv6(host)) return "http://[" + *v6 + "]:" + p;
  if (!valid_host_name(host)) return fail("not an address: " + std::string(host));
  return "http://" + std::string(host) + ":" + p;
}

namespace {

// A device address as requests use it: IPv4 and IPv6 in canonical text, a host name as given.
Result<std::string> request_host(std::string_view host) {
  if (auto v4 = parse_ipv4_strict(host)) return format_ipv4(*v4);
  if (auto v6 = canonical_ipv6(host)) return *v6;
  if (!valid_host_name(host)) return fail("not an address: " + std::string(host));
  // Host names are lowercased, and IPv4 and IPv6 are rewritten in canonical text.
  return ascii_lower(host);
}

bool valid_target(std::string_view target) {
  if (target.empty() || target.front() != '/') return false;
  // Bytes that would end or split the request line are never part of one.
  for (unsigned char c : target)
    if (c <= 0x20 || c == 0x7f) return false;
  return true;
}

}  // namespace

std::string DeviceUrl::text() const {
  // Among hosts from device_url, only IPv6 text contains ":", so the colon decides the brackets.
  const bool v6 = host.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + target;
}

Result<DeviceUrl> device_url(std::string_view host, std::uint16_t port, std::string_view target) {
  if (port == 0) return fail("port 0 is not a port");
  if (!valid_target(target)) return fail("not a request target: " + std::string(target));
  auto h = request_host(host);
  if (!h) return fail(h.error());
  return DeviceUrl{std::move(*h), port, std::string(target)};
}

Result<DeviceUrl> split_device_url(std::string_view url) {
  constexpr std::string_view kScheme = "http://";
  if (url.size() < kScheme.size() || ascii_lower(url.substr(0, kScheme.size())) != kScheme)
    return fail("invalid request address");
  url.remove_prefix(kScheme.size());
  const auto end = url.find_first_of("/?#");
  std::string_view authority = url.substr(0, end);
  std::string_view rest = end == std::string_view::npos ? std::string_view() : url.substr(end);
  if (auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  std::string target = rest.empty() || rest.front() != '/' ? "/" + std::string(rest) : std::string(rest);
  if (authority.find('@') != std::string_view::npos) return fail("invalid request address");

  std::string_view host = authority, port;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return fail("invalid request address");
    // The brackets are removed and the text between them must parse as IPv6; only ":port" may
    // follow the "]".
    host = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return fail("invalid request address");
      port = after.substr(1);
    }
    if (!canonical_ipv6(host)) return fail("invalid request address");
  } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  unsigned long number = 80;
  if (!port.empty()) {
    // At most five digits keeps stoul in range; zero and values above 65535 fail next.
    if (port.size() > 5 || !std::all_of(port.begin(), port.end(), is_digit)) return fail("invalid port");
    number = std::stoul(std::string(port));
    if (number == 0 || number > 65535) return fail("invalid port");
  }
  // The number fits in 16 bits here; device_url then checks the host and target as for any other
  // request.
  return device_url(host, std::uint16_t(number), target);
}

}  // namespace vuzi::device
