#pragma once
// The local network model: IPv4 networks, address classes, the networks worth sweeping,
// the routed networks of the route table, and a fingerprint that tells when they changed.
// Everything here is a pure function of the system tables it is given (see system_tables.hpp).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vuzi::discovery {

// IPv4 addresses are held as 32-bit values, most significant octet first.
using Ipv4 = std::uint32_t;

struct Cidr {
  Ipv4 base = 0;            // not necessarily aligned to the prefix
  std::uint8_t prefix = 0;  // 0..32 when produced here; up to 255 when read from a file
  bool operator==(const Cidr&) const = default;
};

std::uint32_t prefix_mask(unsigned prefix);  // top `prefix` bits set; 0 -> 0; above 32 -> all
Ipv4 network_address(const Cidr& c);
bool cidr_contains(const Cidr& c, Ipv4 address);
bool contained_in_any(const std::vector<Cidr>& networks, Ipv4 address);
// Adds the value only when the list does not hold it yet (lists keep insertion order).
// Looks through the list: for short lists only.
void add_if_absent(std::vector<Cidr>& list, const Cidr& c);

// The networks a list holds, for telling in constant time whether another is among
// them: lists filled from drone answers can be as long as an answer allows.
class CidrIndex {
 public:
  CidrIndex() = default;
  explicit CidrIndex(const std::vector<Cidr>& list);
  // True when the network was not there yet.
  bool insert(const Cidr& c);

 private:
  std::unordered_set<std::uint64_t> keys_;
};
// Appends to `list` those of `more` it does not hold yet, in order.
void add_missing(std::vector<Cidr>& list, const std::vector<Cidr>& more);

bool is_private_or_link_local(Ipv4 a);  // 10/8, 172.16/12, 192.168/16, 169.254/16
bool is_shared_space(Ipv4 a);           // 100.64/10

std::optional<Ipv4> parse_ipv4(std::string_view text);  // strict dotted quad
std::string format_ipv4(Ipv4 a);
std::string cidr_text(const Cidr& c);  // "base/prefix"

// One element of the extra ranges the user typed; nothing when it is not a valid range.
std::optional<Cidr> parse_extra_range(std::string_view text);

// Hosts of a network in ascending order, without network and broadcast addresses.
// A /32 is its single address; a /31 and anything wider than 4095 addresses give none.
std::vector<Ipv4> enumerate_hosts(const Cidr& c);
// The same one at a time: how many there are, and the i-th of them.
std::size_t host_count(const Cidr& c);
Ipv4 host_at(const Cidr& c, std::size_t i);

// An IPv4 unicast address of an adapter, as the system lists it.
struct AdapterAddress {
  int ifindex = 0;
  Ipv4 address = 0;
  std::uint8_t prefix = 0;
  bool preferred = true;  // false while tentative, after a failed duplicate check, or deprecated
};

// One row of the IPv4 route table.
struct RouteRow {
  Ipv4 destination = 0;
  unsigned prefix = 0;
  Ipv4 next_hop = 0;  // 0: on-link, no gateway
  int ifindex = 0;
  bool valid = true;  // false for a row whose lifetime has run out
};

// What the readers deliver: the address table (all states) and the route table.
struct SystemTables {
  std::vector<AdapterAddress> addresses;
  std::vector<RouteRow> routes;
};

std::vector<Cidr> adapter_networks(const std::vector<AdapterAddress>& addresses);
std::vector<Cidr> network_list(const std::vector<Cidr>& adapters, const std::vector<std::string>& extra_ranges);
std::vector<Cidr> sweep_network_list(const std::vector<Cidr>& adapters, const std::vector<std::string>& extra_ranges);
std::vector<Cidr> route_table_networks(const SystemTables& tables);
std::vector<std::string> adapter_fingerprint(const SystemTables& tables);

}  // namespace vuzi::discovery
