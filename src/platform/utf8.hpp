/*
 * Walks the text one sequence at a time, rebuilding each multi-byte code point from its lead and
 * continuation bytes and refusing overlong, surrogate or out-of-range values.
 */
#pragma once
// Whether a text is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
#include <cstddef>
#include <string_view>

namespace vuzi::app {

inline bool is_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    char32_t v = 0;
    if (c < 0x80) { ++i; continue; }
    // Two-byte leads start at C2 because C0 and C1 could only encode values below 0x80, which
    // would be overlong.
    if (c >= 0xc2 && c <= 0xdf) { n = 1; v = c & 0x1f; }
    else if (c >= 0xe0 && c <= 0xef) { n = 2; v = c & 0x0f; }
    else if (c >= 0xf0 && c <= 0xf4) { n = 3; v = c & 0x07; }
    else return false;
    // i + n is the index of the last continuation byte, and it must lie inside the text.
    if (i + n >= s.size()) return false;  // cut short
    for (std::size_t k = 1; k <= n; ++k) {
      const unsigned char t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xc0) != 0x80) return false;
      v = v << 6 | (t & 0x3f);
    }
    if ((n == 2 && v < 0x800) || (n == 3 && (v < 0x10000 || v > 0x10ffff)) || (v >= 0xd800 && v <= 0xdfff))
      return false;
    i += n + 1;
  }
  return true;
}

}  // namespace vuzi::app
