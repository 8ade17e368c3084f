// IDNA through the system's IdnToAscii and the IPv6 text forms of Winsock.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include "device/address.hpp"
#include "device/idna.hpp"
#include "text.hpp"

namespace vuzi::device {

std::optional<std::string> idna_to_ascii(const std::vector<std::uint32_t>& code_points) {
  std::wstring name;
  for (std::uint32_t c : code_points) {
    if (c >= 0xd800 && c <= 0xdfff) return std::nullopt;
    if (c < 0x10000) {
      name.push_back(wchar_t(c));
    } else {
      c -= 0x10000;
      name.push_back(wchar_t(0xd800 + (c >> 10)));
      name.push_back(wchar_t(0xdc00 + (c & 0x3ff)));
    }
  }
  if (name.empty()) return std::nullopt;
  // With its length: a NUL inside the name is passed on (and refused), never a terminator.
  const int n = IdnToAscii(0, name.data(), int(name.size()), nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring out(std::size_t(n), L'\0');
  if (IdnToAscii(0, name.data(), int(name.size()), out.data(), n) != n) return std::nullopt;
  for (wchar_t c : out)
    if (c == 0 || c >= 0x80) return std::nullopt;
  return win::narrow(out);
}

std::optional<std::string> canonical_ipv6(std::string_view text) {
  if (text.empty() || text.size() > 45) return std::nullopt;
  // Winsock's reader takes a zone ("%3") where the URL standard has none.
  if (text.find('%') != std::string_view::npos) return std::nullopt;
  std::string s(text);
  unsigned char buf[16];
  if (inet_pton(AF_INET6, s.c_str(), buf) != 1) return std::nullopt;
  char out[INET6_ADDRSTRLEN];
  if (!inet_ntop(AF_INET6, buf, out, sizeof out)) return std::nullopt;
  return std::string(out);
}

}  // namespace vuzi::device
