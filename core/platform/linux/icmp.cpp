// The ICMP echo of the gateway scan, on the runtime's own sockets and timers.
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/basic_datagram_socket.hpp>
#include <boost/asio/basic_raw_socket.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/basic_endpoint.hpp>
#include <boost/asio/ip/icmp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "discovery/system_tables.hpp"

namespace vuzi::discovery {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

namespace {

// A completion token that hands back (error_code, result) tuples instead of throwing, so each
// failure is checked inline.
constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);
// The echo request is 16 bytes: the 8-byte ICMP header plus this payload.
constexpr std::size_t kPayload = 8;

// The unprivileged ICMP socket of Linux ("ping socket"): a datagram socket for ICMP. The
// kernel fills in the identifier and hands back only the replies to it.
class PingProtocol {
 public:
  using endpoint = asio::ip::basic_endpoint<PingProtocol>;
  using socket = asio::basic_datagram_socket<PingProtocol>;
  static PingProtocol v4() { return PingProtocol(AF_INET); }
  static PingProtocol v6() { return PingProtocol(AF_INET6); }
  int type() const { return SOCK_DGRAM; }
  // IPPROTO_ICMP for IPv4, otherwise IPPROTO_ICMPV6, so one class serves both families through
  // v4() and v6().
  int protocol() const { return family_ == AF_INET ? int(IPPROTO_ICMP) : int(IPPROTO_ICMPV6); }
  int family() const { return family_; }
  friend bool operator==(const PingProtocol& a, const PingProtocol& b) { return a.family_ == b.family_; }
  friend bool operator!=(const PingProtocol& a, const PingProtocol& b) { return a.family_ != b.family_; }

 private:
  explicit PingProtocol(int family) : family_(family) {}
  int family_;
};

// The Internet checksum sums big-endian 16-bit words, counts an odd last byte as a high byte,
// folds the carries back in and inverts the sum. For the words 0x0800 and 0x0001 the sum is 0x0801
// and the result is 0xf7fe.
std::uint16_t checksum(const unsigned char* data, std::size_t len) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < len; i += 2) sum += std::uint32_t(data[i]) << 8 | data[i + 1];
  if (len & 1) sum += std::uint32_t(data[len - 1]) << 8;
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  return std::uint16_t(~sum);
}

struct Request {
  std::uint16_t ident;
  std::uint16_t seq;
  unsigned char packet[8 + kPayload];
};

// seq comes from a process-wide counter that starts at 1 and wraps at 65536, so concurrent echoes
// get different numbers. The checksum is taken while bytes 2 and 3 are still zero, then written
// into them.
Request make_request() {
  static std::atomic<std::uint16_t> next_seq{1};
  Request r{std::uint16_t(::getpid() & 0xffff), next_seq++, {}};
  unsigned char* p = r.packet;
  p[0] = ICMP_ECHO;
  p[4] = std::uint8_t(r.ident >> 8);
  p[5] = std::uint8_t(r.ident);
  p[6] = std::uint8_t(r.seq >> 8);
  p[7] = std::uint8_t(r.seq);
  std::memset(p + 8, 'A', kPayload);
  const std::uint16_t sum = checksum(p, sizeof r.packet);
  p[2] = std::uint8_t(sum >> 8);
  p[3] = std::uint8_t(sum);
  return r;
}

enum class Verdict { Answered, Refused, Other };

// What one received packet says about our request. A raw socket sees every ICMP packet of
// the host (with its IP header); a ping socket only the replies to its own identifier.
Verdict judge(const unsigned char* data, std::size_t n, bool raw, const Request& req, Ipv4 target, Ipv4 from) {
  const unsigned char* icmp = data;
  if (raw) {
    if (n < 20) return Verdict::Other;
    // IHL counts 32-bit words: a first byte of 0x45 gives 20 bytes.
    const std::size_t ihl = std::size_t(data[0] & 0x0f) * 4;
    if (ihl < 20 || n < ihl + 8) return Verdict::Other;
    icmp += ihl;
    n -= ihl;
  }
  if (n < 8) return Verdict::Other;
  // An error quotes our IP header and at least the first 8 bytes of our echo, so it needs 8 + 20 +
  // 8 bytes at the least.
  if (raw && (icmp[0] == ICMP_DEST_UNREACH || icmp[0] == ICMP_TIME_EXCEEDED) && n >= 8 + 20 + 8) {
    // An error about our own request: the target will not answer.
    const unsigned char* inner = icmp + 8;
    const std::size_t inner_ihl = std::size_t(inner[0] & 0x0f) * 4;
    if (inner_ihl >= 20 && n >= 8 + inner_ihl + 8) {
      // The quoted header's destination address sits in bytes 16 to 19, in network order.
      const Ipv4 inner_dst = Ipv4(inner[16]) << 24 | Ipv4(inner[17]) << 16 | Ipv4(inner[18]) << 8 | inner[19];
      const unsigned char* orig = inner + inner_ihl;
      if (inner_dst == target && orig[0] == ICMP_ECHO && (orig[4] << 8 | orig[5]) == req.ident &&
          (orig[6] << 8 | orig[7]) == req.seq)
        return Verdict::Refused;
    }
    return Verdict::Other;
  }
  if (icmp[0] != ICMP_ECHOREPLY) return Verdict::Other;
  const std::uint16_t got_seq = std::uint16_t(icmp[6] << 8 | icmp[7]);
  const std::uint16_t got_ident = std::uint16_t(icmp[4] << 8 | icmp[5]);
  // On a ping socket the kernel has set the identifier itself, so only seq is compared there.
  if (got_seq != req.seq || (raw && got_ident != req.ident)) return Verdict::Other;
  // Only a reply from the target itself counts, not one relayed by another host.
  return from == target ? Verdict::Answered : Verdict::Other;
}

template <class Socket>
asio::awaitable<bool> echo_on(Socket socket, bool raw, Ipv4 target, std::chrono::milliseconds limit) {
  using Endpoint = typename Socket::protocol_type::endpoint;
  const Request req = make_request();
  const Endpoint to(asio::ip::address_v4(target), 0);
  if (auto [ec, n] = co_await socket.async_send_to(asio::buffer(req.packet), to, tuple_awaitable); ec) co_return false;
  // One timer for the whole wait: unrelated packets do not extend the limit.
  asio::steady_timer timer(socket.get_executor(), limit);
  // 56 bytes hold an outer IP header of 20 and an ICMP header of 8 plus the quoted 20 + 8 of an
  // error; longer packets are cut off.
  unsigned char reply[56];
  for (;;) {
    Endpoint from;
    // Receive races the timer; whichever finishes first cancels the other, and index 1 means the
    // timer won.
    auto got = co_await (socket.async_receive_from(asio::buffer(reply), from, tuple_awaitable) ||
                         timer.async_wait(tuple_awaitable));
    if (got.index() == 1) co_return false;  // the limit passed
    auto [ec, n] = std::get<0>(got);
    if (ec) co_return false;
    switch (judge(reply, n, raw, req, target, from.address().to_v4().to_uint())) {
      case Verdict::Answered: co_return true;
      case Verdict::Refused: co_return false;
      case Verdict::Other: break;
    }
  }
}

}  // namespace

// Tries the unprivileged ping socket first and falls back to a raw ICMP socket if it cannot be
// opened. The result is false when neither opens, and also on a send error, a refusal or the limit
// passing.
asio::awaitable<bool> icmp_echo(Ipv4 target, std::chrono::milliseconds limit) {
  auto ex = co_await asio::this_coro::executor;
  boost::system::error_code ec;
  PingProtocol::socket ping(ex);
  ping.open(PingProtocol::v4(), ec);
  if (!ec) co_return co_await echo_on(std::move(ping), false, target, limit);
  asio::ip::icmp::socket raw(ex);
  raw.open(asio::ip::icmp::v4(), ec);
  if (!ec) co_return co_await echo_on(std::move(raw), true, target, limit);
  co_return false;
}

}  // namespace vuzi::discovery
