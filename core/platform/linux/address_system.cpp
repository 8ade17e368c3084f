// IDNA through libidn2 and the IPv6 text forms of the C library.
#include <arpa/inet.h>
#include <idn2.h>

#include "common/text.hpp"
#include "device/address.hpp"
#include "device/idna.hpp"

namespace vuzi::device {

std::optional<std::string> idna_to_ascii(const std::vector<std::uint32_t>& code_points) {
  char* out = nullptr;
  int rc = idn2_to_ascii_4i2(code_points.data(), code_points.size(), &out, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT);
  if (rc != IDN2_OK) {
    // Names with characters that IDNA 2008 refuses but UTS 46 maps: try the transitional table.
    rc = idn2_to_ascii_4i2(code_points.data(), code_points.size(), &out, IDN2_TRANSITIONAL | IDN2_NFC_INPUT);
  }
  if (rc != IDN2_OK || !out) return std::nullopt;
  std::string ascii = out;
  idn2_free(out);
  return ascii;
}

std::optional<std::string> canonical_ipv6(std::string_view text) {
  if (text.empty() || text.size() > 45) return std::nullopt;
  std::string s(text);
  unsigned char buf[16];
  if (inet_pton(AF_INET6, s.c_str(), buf) != 1) return std::nullopt;
  char out[INET6_ADDRSTRLEN];
  if (!inet_ntop(AF_INET6, buf, out, sizeof out)) return std::nullopt;
  return std::string(out);
}

}  // namespace vuzi::device
