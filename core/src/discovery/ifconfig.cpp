/*
 * Reads a drone's ifconfig-style listing line by line. A line starting with a non-space names the
 * current interface by the text before its colon. Indented "inet" lines under it record which
 * interface the address is on, and when a valid contiguous netmask follows, the network it is on,
 * each network once. Interface names are also mapped to a medium by prefix.
 */
#include "discovery/ifconfig.hpp"

#include <optional>

#include "common/text.hpp"

namespace vuzi::discovery {

namespace {

// Splits on runs of ASCII whitespace; no empty words are produced.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && is_ascii_space(s[i])) ++i;
    size_t start = i;
    while (i < s.size() && !is_ascii_space(s[i])) ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

// Takes a dotted mask, or one to eight hex digits with an optional 0x; for example "ffff0000"
// gives 0xffff0000, and "0x0" gives 0.
std::optional<std::uint32_t> parse_mask(std::string_view w) {
  if (auto dotted = parse_ipv4(w)) return *dotted;
  if (w.size() >= 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X')) w.remove_prefix(2);
  if (w.empty() || w.size() > 8) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : w) {
    unsigned d;
    if (c >= '0' && c <= '9') d = unsigned(c - '0');
    else if (c >= 'a' && c <= 'f') d = unsigned(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = unsigned(c - 'A' + 10);
    else return std::nullopt;
    v = (v << 4) | d;
  }
  return v;
}

// Number of one-bits when they are contiguous from the top, else nothing.
std::optional<unsigned> contiguous_prefix(std::uint32_t mask) {
  // For example 0xfffffc00 counts 22 leading ones and equals prefix_mask(22), giving 22;
  // 0xff00ff00 counts 8, differs from prefix_mask(8) and gives nothing.
  unsigned n = 0;
  while (n < 32 && (mask & (0x80000000u >> n))) ++n;
  if (prefix_mask(n) != mask) return std::nullopt;
  return n;
}

}  // namespace

InterfaceListing parse_interface_listing(std::string_view text) {
  InterfaceListing out;
  CidrIndex seen;
  std::string current;
  size_t pos = 0;
  // The <= lets text with no final newline still yield its last line; every path leaves once end
  // reaches the text's size.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // An empty line does not end a block; the current name stays until the next header.
    if (line.empty()) {
      if (end == text.size()) break;
      continue;
    }
    if (!is_ascii_space(line.front())) {
      // A header line with no colon leaves the previous interface current, so the inet lines under
      // it are credited to that interface.
      if (auto colon = line.find(':'); colon != std::string_view::npos) {
        std::string_view name = trim_ascii(line.substr(0, colon));
        if (name.substr(0, 5) == "<pre>") name.remove_prefix(5);
        current = std::string(name);
      }
    } else {
      std::string_view detail = trim_ascii_start(line);
      // Lines before any header and the loopback block "lo" are skipped.
      if (detail.substr(0, 5) == "inet " && !current.empty() && current != "lo") {
        auto w = words(detail.substr(5));
        if (!w.empty()) {
          if (auto addr = parse_ipv4(w[0])) {
            // The address is recorded even when no usable netmask follows.
            out.iface_of[std::string(w[0])] = current;
            for (size_t i = 0; i < w.size(); ++i) {
              if (w[i] != "netmask") continue;
              if (i + 1 < w.size())
                if (auto mask = parse_mask(w[i + 1]))
                  if (auto prefix = contiguous_prefix(*mask))
                    if (const Cidr n{Ipv4(*addr & *mask), std::uint8_t(*prefix)}; seen.insert(n))
                      out.networks.push_back(n);
              // Only the first "netmask" word is looked at, whether or not its value parses.
              break;
            }
          }
        }
      }
    }
    if (end == text.size()) break;
  }
  return out;
}

std::string medium_of_interface(std::string_view name) {
  const std::string n = ascii_lower(trim_ascii(name));
  // Trimmed and lower-cased first, so " ETH1 " is ethernet; names of one character or fewer are
  // unknown.
  if (n.size() <= 1) return "unknown";
  auto starts = [&](std::string_view p) { return n.compare(0, p.size(), p) == 0; };
  if (starts("wl")) return "wifi";
  if (starts("en") || starts("eth") || starts("usb")) return "ethernet";
  return "unknown";
}

}  // namespace vuzi::discovery
