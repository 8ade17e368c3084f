#pragma once
// MD5 (RFC 1321). Used only as the drone's password digest and the portal login key,
// both of which the other side defines; it is not used for any security decision here.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vuzi {

std::array<std::uint8_t, 16> md5(std::string_view bytes);

// The digest as 32 lower-case hexadecimal digits.
std::string md5_hex(std::string_view bytes);

}  // namespace vuzi
