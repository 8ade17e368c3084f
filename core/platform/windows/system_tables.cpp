// The IPv4 tables through the IP Helper API: the unicast address table and the route
// table, each freed with FreeMibTable.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <netioapi.h>

#include "discovery/system_tables.hpp"

namespace vuzi::discovery {

namespace {

// The tables hold addresses in network byte order; Ipv4 values here are in host order.
Ipv4 host_order(const IN_ADDR& a) { return ntohl(a.S_un.S_addr); }

}  // namespace

std::vector<AdapterAddress> read_ipv4_addresses() {
  std::vector<AdapterAddress> out;
  MIB_UNICASTIPADDRESS_TABLE* table = nullptr;
  // A failed call, or one that gives no table, yields an empty list, the same as having no
  // addresses.
  if (GetUnicastIpAddressTable(AF_INET, &table) != NO_ERROR || !table) return out;
  for (ULONG i = 0; i < table->NumEntries; ++i) {
    const MIB_UNICASTIPADDRESS_ROW& row = table->Table[i];
    if (row.Address.si_family != AF_INET) continue;
    // The last field is true only when duplicate address detection reports the address as
    // preferred.
    out.push_back(AdapterAddress{int(row.InterfaceIndex), host_order(row.Address.Ipv4.sin_addr),
                                 std::uint8_t(row.OnLinkPrefixLength), row.DadState == IpDadStatePreferred});
  }
  // The rows have been copied into `out`, so the table is freed before returning.
  FreeMibTable(table);
  return out;
}

std::vector<RouteRow> read_ipv4_routes() {
  std::vector<RouteRow> out;
  MIB_IPFORWARD_TABLE2* table = nullptr;
  if (GetIpForwardTable2(AF_INET, &table) != NO_ERROR || !table) return out;
  for (ULONG i = 0; i < table->NumEntries; ++i) {
    const MIB_IPFORWARD_ROW2& row = table->Table[i];
    if (row.DestinationPrefix.Prefix.si_family != AF_INET) continue;
    RouteRow r;
    r.destination = host_order(row.DestinationPrefix.Prefix.Ipv4.sin_addr);
    r.prefix = row.DestinationPrefix.PrefixLength;
    // A next hop of another family is read as 0.
    r.next_hop = row.NextHop.si_family == AF_INET ? host_order(row.NextHop.Ipv4.sin_addr) : 0;
    r.ifindex = int(row.InterfaceIndex);
    // A route whose valid lifetime is zero is kept, with valid false.
    r.valid = row.ValidLifetime != 0;
    out.push_back(r);
  }
  FreeMibTable(table);
  return out;
}

SystemTables read_system_tables() { return SystemTables{read_ipv4_addresses(), read_ipv4_routes()}; }

}  // namespace vuzi::discovery
