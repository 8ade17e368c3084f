/*
 * Pure IPv4 arithmetic for discovery: masks and containment, strict parsing and printing, the
 * typed extra-range syntax, host enumeration, and choosing sweepable networks from adapter
 * addresses, typed ranges and route rows. Results are Cidr lists kept in insertion order and
 * deduplicated either by a linear scan or, for long lists, by CidrIndex's hash keys.
 * adapter_fingerprint renders the same tables as sorted unique strings so that two reads can be
 * compared. Nothing keeps state between calls.
 */
#include "discovery/network.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "common/text.hpp"
#include "device/address.hpp"

namespace vuzi::discovery {

std::uint32_t prefix_mask(unsigned prefix) {
  // Prefix 0 is handled apart because shifting a 32-bit value by 32 is undefined; prefix 24 gives
  // 0xffffff00.
  if (prefix == 0) return 0;
  if (prefix >= 32) return 0xffffffffu;
  return ~std::uint32_t(0) << (32 - prefix);
}

Ipv4 network_address(const Cidr& c) { return c.base & prefix_mask(c.prefix); }

bool cidr_contains(const Cidr& c, Ipv4 address) {
  const auto m = prefix_mask(c.prefix);
  return (address & m) == (c.base & m);
}

bool contained_in_any(const std::vector<Cidr>& networks, Ipv4 address) {
  return std::any_of(networks.begin(), networks.end(), [&](const Cidr& c) { return cidr_contains(c, address); });
}

void add_if_absent(std::vector<Cidr>& list, const Cidr& c) {
  if (std::find(list.begin(), list.end(), c) == list.end()) list.push_back(c);
}

namespace {
// The base goes in the upper bits and the 8-bit prefix in the low byte, so two keys differ exactly
// when Cidr equality says the networks differ.
std::uint64_t key_of(const Cidr& c) { return std::uint64_t(c.base) << 8 | c.prefix; }
}  // namespace

CidrIndex::CidrIndex(const std::vector<Cidr>& list) {
  keys_.reserve(list.size());
  for (const auto& c : list) keys_.insert(key_of(c));
}

bool CidrIndex::insert(const Cidr& c) { return keys_.insert(key_of(c)).second; }

void add_missing(std::vector<Cidr>& list, const std::vector<Cidr>& more) {
  // Seeding the index with the current list skips entries the list already holds, and also repeats
  // within more.
  CidrIndex index(list);
  for (const auto& c : more)
    if (index.insert(c)) list.push_back(c);
}

bool is_private_or_link_local(Ipv4 a) {
  const unsigned o1 = a >> 24, o2 = (a >> 16) & 0xff;
  return o1 == 10 || (o1 == 172 && o2 >= 16 && o2 <= 31) || (o1 == 192 && o2 == 168) || (o1 == 169 && o2 == 254);
}

bool is_shared_space(Ipv4 a) {
  const unsigned o1 = a >> 24, o2 = (a >> 16) & 0xff;
  return o1 == 100 && o2 >= 64 && o2 <= 127;
}

std::optional<Ipv4> parse_ipv4(std::string_view text) {
  auto octets = device::parse_ipv4_strict(text);
  if (!octets) return std::nullopt;
  return (Ipv4((*octets)[0]) << 24) | (Ipv4((*octets)[1]) << 16) | (Ipv4((*octets)[2]) << 8) | Ipv4((*octets)[3]);
}

std::string format_ipv4(Ipv4 a) {
  return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xff) + "." + std::to_string((a >> 8) & 0xff) +
         "." + std::to_string(a & 0xff);
}

std::string cidr_text(const Cidr& c) { return format_ipv4(c.base) + "/" + std::to_string(unsigned(c.prefix)); }

std::optional<Cidr> parse_extra_range(std::string_view text) {
  std::string_view address_part = text;
  unsigned prefix = 32;
  if (auto slash = text.find('/'); slash != std::string_view::npos) {
    address_part = text.substr(0, slash);
    std::string_view p = text.substr(slash + 1);
    // One leading plus is allowed; a second one fails the digit check.
    if (!p.empty() && p.front() == '+') p.remove_prefix(1);
    if (p.empty()) return std::nullopt;
    unsigned v = 0;
    for (char c : p) {
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + unsigned(c - '0');
      // The cap stops overflow on strings like 999999999999; values from 33 to 255 are refused
      // just below.
      if (v > 255) return std::nullopt;  // must fit in 8 bits (leading zeros are fine)
    }
    if (v > 32) return std::nullopt;
    prefix = v;
  }
  // Only the address part is trimmed, so spaces around the prefix digits fail. The base stays
  // unmasked.
  auto base = parse_ipv4(trim_ascii(address_part));
  if (!base) return std::nullopt;
  return Cidr{*base, std::uint8_t(prefix)};
}

std::size_t host_count(const Cidr& c) {
  if (c.prefix == 32) return 1;
  if (c.prefix == 0 || c.prefix > 32) return 0;
  const std::uint64_t size = std::uint64_t(1) << (32 - c.prefix);
  // A /20 has 4096 addresses and gives no hosts; a /24 gives 256 - 2 = 254; a /31 has 2 addresses
  // and gives none.
  if (size > 4095 || size < 3) return 0;
  return std::size_t(size - 2);
}

Ipv4 host_at(const Cidr& c, std::size_t i) {
  if (c.prefix == 32) return c.base;
  // Host i is the masked network address plus i+1, valid for i below host_count. A /32 returns its
  // base as it is.
  return network_address(c) + Ipv4(i + 1);
}

std::vector<Ipv4> enumerate_hosts(const Cidr& c) {
  const std::size_t n = host_count(c);
  std::vector<Ipv4> hosts;
  hosts.reserve(n);
  for (std::size_t i = 0; i < n; ++i) hosts.push_back(host_at(c, i));
  return hosts;
}

std::vector<Cidr> adapter_networks(const std::vector<AdapterAddress>& addresses) {
  std::vector<Cidr> out;
  for (const auto& a : addresses) {
    if (!a.preferred || (a.address >> 24) == 127) continue;
    // A /31 passes this check but host_count gives it no hosts; a /32 is dropped here.
    if (a.prefix < 21 || a.prefix > 31) continue;
    add_if_absent(out, Cidr{Ipv4(a.address & prefix_mask(a.prefix)), a.prefix});
  }
  return out;
}

std::vector<Cidr> network_list(const std::vector<Cidr>& adapters, const std::vector<std::string>& extra_ranges) {
  std::vector<Cidr> out = adapters;
  for (const auto& text : extra_ranges)
    if (auto c = parse_extra_range(text)) add_if_absent(out, *c);
  return out;
}

std::vector<Cidr> sweep_network_list(const std::vector<Cidr>& adapters,
                                     const std::vector<std::string>& extra_ranges) {
  std::vector<Cidr> out = adapters;
  for (const auto& text : extra_ranges)
    if (auto c = parse_extra_range(text)) add_if_absent(out, Cidr{network_address(*c), c->prefix});
  return out;
}

std::vector<Cidr> route_table_networks(const SystemTables& tables) {
  // The system adds a host route for each subnet's broadcast address; those are not
  // networks of their own.
  std::set<std::pair<int, Ipv4>> broadcast_pairs;
  for (const auto& a : tables.addresses)
    if (a.prefix >= 1 && a.prefix <= 30) broadcast_pairs.emplace(a.ifindex, a.address | ~prefix_mask(a.prefix));

  std::vector<Cidr> out;
  for (const auto& row : tables.routes) {
    if (!row.valid) continue;
    if (row.destination == 0xffffffffu) continue;
    const unsigned first = row.destination >> 24;
    if (first >= 224 && first <= 239) continue;
    if (row.prefix > 32) continue;
    // The host route is kept when it has a gateway or sits on a different interface from that
    // broadcast.
    if (row.prefix == 32 && row.next_hop == 0 && broadcast_pairs.count({row.ifindex, row.destination})) continue;
    // Apart from host routes, only prefixes 21..30 stay, which drops the default route 0/0.
    if (!(row.prefix == 32 || (row.prefix >= 21 && row.prefix <= 30))) continue;
    const Ipv4 net = row.destination & prefix_mask(row.prefix);
    if (!(is_private_or_link_local(net) || is_shared_space(net))) continue;
    // Link-local passed the class test but is excluded here.
    if ((net >> 24) == 169) continue;
    add_if_absent(out, Cidr{net, std::uint8_t(row.prefix)});
  }
  return out;
}

std::vector<std::string> adapter_fingerprint(const SystemTables& tables) {
  std::vector<std::string> texts;
  // Addresses here keep their host bits and any prefix, unlike in adapter_networks.
  for (const auto& a : tables.addresses)
    if (a.preferred && (a.address >> 24) != 127) texts.push_back(format_ipv4(a.address) + "/" + std::to_string(unsigned(a.prefix)));
  for (const auto& c : route_table_networks(tables)) texts.push_back("route " + cidr_text(c));
  std::sort(texts.begin(), texts.end());
  // Sorting and then removing duplicates makes the result independent of table order and collapses
  // repeated entries.
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  return texts;
}

}  // namespace vuzi::discovery
