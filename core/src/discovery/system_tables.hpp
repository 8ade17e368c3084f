#pragma once
// Readers of the system's IPv4 tables (Linux, rtnetlink) and the ICMP echo used by the
// gateway scan. A table that cannot be read is returned empty; nothing here reports errors.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <chrono>

#include "discovery/network.hpp"

namespace vuzi::discovery {

// Every IPv4 address of every interface in the order the kernel lists them, with its
// state (tentative, duplicate-address failures and deprecated addresses are not preferred).
std::vector<AdapterAddress> read_ipv4_addresses();

// The IPv4 unicast routes of every routing table except the kernel's local one.
std::vector<RouteRow> read_ipv4_routes();

SystemTables read_system_tables();

inline constexpr std::chrono::milliseconds kEchoLimit{1500};

// One ICMP echo request (8 bytes of 'A'); true when an echo reply came back from the
// target itself within the limit. Asynchronous, on the caller's executor: a socket and a
// timer, no thread of its own. Uses an unprivileged ping socket where the system allows
// one, else a raw socket, else answers false.
boost::asio::awaitable<bool> icmp_echo(Ipv4 target, std::chrono::milliseconds limit = kEchoLimit);

}  // namespace vuzi::discovery
