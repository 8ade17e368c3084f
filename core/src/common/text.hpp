#pragma once
// Small text helpers shared by the drone readers.
#include <optional>
#include <string>
#include <string_view>

namespace vuzi {

// ASCII white space as the drones' texts use it (space, tab, line feed, CR, FF, VT).
inline bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Trims Unicode white space (ASCII white space and the UTF-8 encoded White_Space characters).
std::string_view trim_ws(std::string_view s);
// Trims ASCII white space only.
std::string_view trim_ascii(std::string_view s);
std::string_view trim_ascii_start(std::string_view s);

// A body whose first non-blank character is "<" is the module service's password page.
bool is_web_page(std::string_view body);

std::string ascii_lower(std::string_view s);

// %XX decoding. Strict: nothing when a "%" is not followed by two hex digits. Lenient: such
// a "%" stays as it is (the URL standard's decoding).
std::optional<std::string> percent_decode(std::string_view s);
std::string percent_decode_lenient(std::string_view s);

// Percent-encodes every byte except ASCII letters, digits, "-._~" and the bytes in `keep`,
// with upper-case hex digits.
std::string percent_encode(std::string_view s, std::string_view keep = {});

}  // namespace vuzi
