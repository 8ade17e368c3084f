// The ICMP echo of the gateway scan through IcmpSendEcho. The call blocks for up to its
// time limit, so it runs on a pool of its own, bounded, and never on the I/O threads: the
// caller's coroutine waits for the answer without holding a thread.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <icmpapi.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cstring>

#include "discovery/system_tables.hpp"

namespace vuzi::discovery {

namespace asio = boost::asio;

namespace {

constexpr std::size_t kPayload = 8;
constexpr std::size_t kReplyBuffer = 56;
// Echoes waiting at once beyond this queue for a thread; a pass of the gateway scan then
// takes a few limits longer rather than holding hundreds of threads.
constexpr std::size_t kEchoThreads = 32;

asio::thread_pool& echo_pool() {
  static asio::thread_pool pool(kEchoThreads);
  return pool;
}

// One echo through the system's ICMP handle; blocks for up to `limit`.
bool echo_once(Ipv4 target, std::chrono::milliseconds limit) {
  HANDLE icmp = IcmpCreateFile();
  if (icmp == INVALID_HANDLE_VALUE) return false;
  char payload[kPayload];
  std::memset(payload, 'A', sizeof payload);
  alignas(ICMP_ECHO_REPLY) unsigned char reply[sizeof(ICMP_ECHO_REPLY) + kPayload + 8 > kReplyBuffer
                                                   ? sizeof(ICMP_ECHO_REPLY) + kPayload + 8
                                                   : kReplyBuffer];
  IPAddr to = htonl(target);
  const DWORD n = IcmpSendEcho(icmp, to, payload, WORD(sizeof payload), nullptr, reply, DWORD(sizeof reply),
                               DWORD(limit.count()));
  bool answered = false;
  if (n > 0) {
    const auto* first = reinterpret_cast<const ICMP_ECHO_REPLY*>(reply);
    // Only a reply from the target itself counts, not an error relayed by a router.
    answered = first->Status == IP_SUCCESS && first->Address == to;
  }
  IcmpCloseHandle(icmp);
  return answered;
}

}  // namespace

asio::awaitable<bool> icmp_echo(Ipv4 target, std::chrono::milliseconds limit) {
  co_return co_await asio::co_spawn(
      echo_pool(), [target, limit]() -> asio::awaitable<bool> { co_return echo_once(target, limit); },
      asio::use_awaitable);
}

}  // namespace vuzi::discovery
