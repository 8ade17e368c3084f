/*
 * Trims, lowercases and percent-codes text as plain bytes, with no locale. Unicode white space is
 * matched as UTF-8 byte sequences at either end, both percent decodings share one loop that is
 * strict or lenient, and encoding keeps only unreserved ASCII plus the bytes the caller names.
 */
#include "common/text.hpp"

#include <array>

namespace vuzi {

namespace {

// Length of a Unicode White_Space character at the start of s, or 0.
std::size_t space_prefix(std::string_view s) {
  if (s.empty()) return 0;
  if (is_ascii_space(s[0])) return 1;
  // Every entry is two or three bytes long, which is why space_suffix tries only those lengths.
  static constexpr std::array<std::string_view, 19> kSpaces = {
      "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
      "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
      "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  for (auto sp : kSpaces)
    if (s.starts_with(sp)) return sp.size();
  return 0;
}

std::size_t space_suffix(std::string_view s) {
  if (s.empty()) return 0;
  if (is_ascii_space(s.back())) return 1;
  // Takes the last two or three bytes and counts them only when they form one whole table entry,
  // so a multi-byte space at the end is removed in one step.
  for (std::size_t len : {2u, 3u})
    if (s.size() >= len && space_prefix(s.substr(s.size() - len)) == len) return len;
  return 0;
}

}  // namespace

std::string_view trim_ws(std::string_view s) {
  while (std::size_t n = space_prefix(s)) s.remove_prefix(n);
  while (std::size_t n = space_suffix(s)) s.remove_suffix(n);
  return s;
}

std::string_view trim_ascii_start(std::string_view s) {
  while (!s.empty() && is_ascii_space(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view trim_ascii(std::string_view s) {
  s = trim_ascii_start(s);
  while (!s.empty() && is_ascii_space(s.back())) s.remove_suffix(1);
  return s;
}

bool is_web_page(std::string_view body) {
  auto t = trim_ws(body);
  // Empty text, or text that is all white space, is not a web page.
  return !t.empty() && t.front() == '<';
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes s; a "%" without two hex digits after it fails when strict, else stays.
std::optional<std::string> decode(std::string_view s, bool strict) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Example: "%4a" gives the single byte 0x4A; "%4" at the end, or "%zz", lacks two hex digits.
    if (s[i] == '%' && i + 2 < s.size() && hex_digit(s[i + 1]) >= 0 && hex_digit(s[i + 2]) >= 0) {
      out.push_back(char(hex_digit(s[i + 1]) * 16 + hex_digit(s[i + 2])));
      i += 2;
    } else if (s[i] == '%' && strict) {
      return std::nullopt;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view s) { return decode(s, true); }

// The dereference cannot fail: with strict false, decode has no path that returns nothing.
std::string percent_decode_lenient(std::string_view s) { return *decode(s, false); }

std::string percent_encode(std::string_view s, std::string_view keep) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  // Bytes are read as unsigned, so the two 4-bit halves of a high byte index the table: 0xE9
  // becomes "%E9", and a space becomes "%20".
  for (unsigned char c : s) {
    const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    if (unreserved || keep.find(char(c)) != std::string_view::npos) {
      out.push_back(char(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

}  // namespace vuzi
