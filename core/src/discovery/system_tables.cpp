/*
 * Reads the kernel's IPv4 address and route tables over rtnetlink, and sends single ICMP echo
 * requests. netlink_dump opens a fresh socket for each dump, sends one request and hands each
 * matching reply message to a callback. The two table readers parse attributes out of those
 * messages and return an empty vector whenever the dump fails. icmp_echo_blocking tries an
 * unprivileged ping socket first, falls back to a raw socket, and waits up to its limit for a
 * matching reply. icmp_echo runs it on a thread pool and completes the awaiting coroutine on the
 * handler's executor.
 */
#include "discovery/system_tables.hpp"

#include <arpa/inet.h>
#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/async_result.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cerrno>
#include <cstring>
#include <functional>

namespace vuzi::discovery {

namespace {

// Owns one descriptor and closes it on destruction. Copying is deleted, so the descriptor is
// closed exactly once; a negative value marks a failed open.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Sends one dump request and hands every answer message to `each`. False on any error,
// in which case the caller discards what it collected.
bool netlink_dump(std::uint16_t type, const void* payload, std::size_t payload_len,
                  const std::function<void(const nlmsghdr*)>& each) {
  Fd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
  if (!fd.ok()) return false;
  timeval tv{2, 0};  // the kernel answers at once; never hang start-up or a sweep on it
  ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);

  // The counter is shared by every call and thread, so each dump's replies can be told apart;
  // messages with another sequence are skipped below.
  static std::atomic<std::uint32_t> next_seq{1};
  const std::uint32_t seq = next_seq++;
  // Sized to hold the header plus either request payload; payload_len must fit within
  // sizeof(rtmsg)+sizeof(ifaddrmsg).
  alignas(nlmsghdr) char req[NLMSG_SPACE(sizeof(rtmsg) + sizeof(ifaddrmsg))] = {};
  auto* hdr = reinterpret_cast<nlmsghdr*>(req);
  hdr->nlmsg_len = NLMSG_LENGTH(payload_len);
  hdr->nlmsg_type = type;
  hdr->nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  hdr->nlmsg_seq = seq;
  std::memcpy(NLMSG_DATA(hdr), payload, payload_len);
  // A zeroed netlink address with port id 0 addresses the kernel.
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(fd.get(), req, hdr->nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
    return false;

  // A dump can span many recv calls, each holding several messages, so reading continues until
  // NLMSG_DONE.
  std::vector<char> buf(32768);
  for (;;) {
    ssize_t n = ::recv(fd.get(), buf.data(), buf.size(), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A zero-length read ends the dump as a failure.
    if (n == 0) return false;
    int len = int(n);
    for (auto* m = reinterpret_cast<const nlmsghdr*>(buf.data()); NLMSG_OK(m, len); m = NLMSG_NEXT(m, len)) {
      if (m->nlmsg_seq != seq) continue;
      if (m->nlmsg_type == NLMSG_DONE) return true;
      if (m->nlmsg_type == NLMSG_ERROR) return false;
      each(m);
    }
  }
}

// Copies the four bytes in network order and returns them in host order. Callers check that the
// payload is at least 4 bytes first.
Ipv4 read_addr(const rtattr* a) {
  in_addr v{};
  std::memcpy(&v, RTA_DATA(a), sizeof v);
  return ntohl(v.s_addr);
}

}  // namespace

std::vector<AdapterAddress> read_ipv4_addresses() {
  std::vector<AdapterAddress> out;
  ifaddrmsg req{};
  req.ifa_family = AF_INET;
  bool ok = netlink_dump(RTM_GETADDR, &req, sizeof req, [&](const nlmsghdr* m) {
    if (m->nlmsg_type != RTM_NEWADDR) return;
    const auto* ifa = static_cast<const ifaddrmsg*>(NLMSG_DATA(m));
    if (ifa->ifa_family != AF_INET) return;
    // Starts from the 8-bit header flags; a 4-byte IFA_FLAGS attribute, when present, replaces
    // them.
    std::uint32_t flags = ifa->ifa_flags;
    std::optional<Ipv4> local, address;
    int len = int(IFA_PAYLOAD(m));
    for (auto* a = IFA_RTA(ifa); RTA_OK(a, len); a = RTA_NEXT(a, len)) {
      if (a->rta_type == IFA_LOCAL && RTA_PAYLOAD(a) >= 4) local = read_addr(a);
      else if (a->rta_type == IFA_ADDRESS && RTA_PAYLOAD(a) >= 4) address = read_addr(a);
      else if (a->rta_type == IFA_FLAGS && RTA_PAYLOAD(a) >= 4) std::memcpy(&flags, RTA_DATA(a), 4);
    }
    // On point-to-point links IFA_ADDRESS is the peer; IFA_LOCAL is always our own.
    auto own = local ? local : address;
    if (!own) return;
    // An address that is tentative, failed duplicate detection or is deprecated is reported as not
    // preferred.
    const bool preferred = !(flags & (IFA_F_TENTATIVE | IFA_F_DADFAILED | IFA_F_DEPRECATED));
    out.push_back(AdapterAddress{int(ifa->ifa_index), *own, ifa->ifa_prefixlen, preferred});
  });
  // A failed dump discards whatever was collected, so callers see an empty list rather than a
  // partial one.
  if (!ok) out.clear();
  return out;
}

std::vector<RouteRow> read_ipv4_routes() {
  std::vector<RouteRow> out;
  rtmsg req{};
  req.rtm_family = AF_INET;
  bool ok = netlink_dump(RTM_GETROUTE, &req, sizeof req, [&](const nlmsghdr* m) {
    if (m->nlmsg_type != RTM_NEWROUTE) return;
    const auto* rt = static_cast<const rtmsg*>(NLMSG_DATA(m));
    // Only unicast IPv4 routes are kept. The table starts from the 8-bit rtm_table and is replaced
    // by RTA_TABLE when that attribute is present.
    if (rt->rtm_family != AF_INET || rt->rtm_type != RTN_UNICAST) return;
    std::uint32_t table = rt->rtm_table;
    RouteRow row;
    row.prefix = rt->rtm_dst_len;
    int len = int(RTM_PAYLOAD(m));
    for (auto* a = RTM_RTA(rt); RTA_OK(a, len); a = RTA_NEXT(a, len)) {
      if (a->rta_type == RTA_DST && RTA_PAYLOAD(a) >= 4) row.destination = read_addr(a);
      else if (a->rta_type == RTA_GATEWAY && RTA_PAYLOAD(a) >= 4) row.next_hop = read_addr(a);
      else if (a->rta_type == RTA_OIF && RTA_PAYLOAD(a) >= 4) std::memcpy(&row.ifindex, RTA_DATA(a), 4);
      else if (a->rta_type == RTA_TABLE && RTA_PAYLOAD(a) >= 4) std::memcpy(&table, RTA_DATA(a), 4);
    }
    if (table == RT_TABLE_LOCAL) return;  // own addresses and broadcasts, not reachable networks
    out.push_back(row);
  });
  if (!ok) out.clear();
  return out;
}

// The two reads are independent, so either list can be empty on its own failure.
SystemTables read_system_tables() { return SystemTables{read_ipv4_addresses(), read_ipv4_routes()}; }

// ---- ICMP echo ------------------------------------------------------------------

namespace {

// Internet checksum: sums big-endian 16-bit words, pads an odd last byte with a zero, folds the
// carries back in and returns the one's complement.
std::uint16_t checksum(const unsigned char* data, std::size_t len) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < len; i += 2) sum += std::uint32_t(data[i]) << 8 | data[i + 1];
  if (len & 1) sum += std::uint32_t(data[len - 1]) << 8;
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  return std::uint16_t(~sum);
}

constexpr std::size_t kPayload = 8;
// Fits exactly a 20-byte outer IP header, the 8-byte ICMP error header, a quoted 20-byte IP header
// and 8 bytes of the original echo, as the error check below needs.
constexpr std::size_t kReplyBuffer = 56;

}  // namespace

bool icmp_echo_blocking(Ipv4 target, std::chrono::milliseconds limit) {
  bool raw = false;
  int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (s < 0) {
    s = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    raw = true;
  }
  Fd fd(s);
  if (!fd.ok()) return false;

  static std::atomic<std::uint16_t> next_seq{1};
  // One counter for all calls, so concurrent pings from this process use different sequences.
  const std::uint16_t seq = next_seq++;
  // A ping socket replaces the identifier with its own port and filters replies by it;
  // on a raw socket we match on our own.
  const std::uint16_t ident = std::uint16_t(::getpid() & 0xffff);

  unsigned char packet[8 + kPayload];
  packet[0] = ICMP_ECHO;
  packet[1] = 0;
  packet[2] = packet[3] = 0;
  packet[4] = std::uint8_t(ident >> 8);
  packet[5] = std::uint8_t(ident);
  packet[6] = std::uint8_t(seq >> 8);
  packet[7] = std::uint8_t(seq);
  std::memset(packet + 8, 'A', kPayload);
  // Computed while the checksum field is still zero, then stored big-endian.
  const std::uint16_t sum = checksum(packet, sizeof packet);
  packet[2] = std::uint8_t(sum >> 8);
  packet[3] = std::uint8_t(sum);

  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(target);
  if (::sendto(fd.get(), packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) return false;

  // The deadline is fixed once, so unrelated packets never extend the wait; each poll is given
  // only the time that remains.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  unsigned char reply[kReplyBuffer];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd.get(), POLLIN, 0};
    int r = ::poll(&p, 1, int(left.count()));
    if (r < 0 && errno == EINTR) continue;
    // A poll timeout (0) or any error other than EINTR means no answer.
    if (r <= 0) return false;
    sockaddr_in from{};
    socklen_t from_len = sizeof from;
    ssize_t n = ::recvfrom(fd.get(), reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), &from_len);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    const unsigned char* icmp = reply;
    std::size_t icmp_len = std::size_t(n);
    // Only a raw socket delivers the IP header. Its length is the low nibble times 4, and packets
    // too short for it plus an ICMP header are skipped.
    if (raw) {
      if (icmp_len < 20) continue;
      std::size_t ihl = std::size_t(reply[0] & 0x0f) * 4;
      if (ihl < 20 || icmp_len < ihl + 8) continue;
      icmp += ihl;
      icmp_len -= ihl;
    }
    if (icmp_len < 8) continue;
    if (raw && (icmp[0] == ICMP_DEST_UNREACH || icmp[0] == ICMP_TIME_EXCEEDED) && icmp_len >= 8 + 20 + 8) {
      // An error about our own request ends the wait early: the target will not answer.
      const unsigned char* inner = icmp + 8;
      const std::size_t inner_ihl = std::size_t(inner[0] & 0x0f) * 4;
      if (inner_ihl >= 20 && icmp_len >= 8 + inner_ihl + 8) {
        // The quoted header's destination address sits in bytes 16 to 19.
        const Ipv4 inner_dst = Ipv4(inner[16]) << 24 | Ipv4(inner[17]) << 16 | Ipv4(inner[18]) << 8 | inner[19];
        const unsigned char* orig = inner + inner_ihl;
        if (inner_dst == target && orig[0] == ICMP_ECHO && (orig[4] << 8 | orig[5]) == ident &&
            (orig[6] << 8 | orig[7]) == seq)
          return false;
      }
      // Any other error packet is ignored, and the wait goes on.
      continue;
    }
    if (icmp[0] != ICMP_ECHOREPLY) continue;
    const std::uint16_t got_seq = std::uint16_t(icmp[6] << 8 | icmp[7]);
    const std::uint16_t got_ident = std::uint16_t(icmp[4] << 8 | icmp[5]);
    // The identifier is checked only on a raw socket, since a ping socket already filters replies
    // by its own.
    if (got_seq != seq || (raw && got_ident != ident)) continue;
    // Only a reply from the target itself counts, not one relayed by another host.
    return ntohl(from.sin_addr.s_addr) == target;
  }
}

boost::asio::awaitable<bool> icmp_echo(boost::asio::thread_pool& pool, Ipv4 target) {
  // The blocking call runs on a pool thread with icmp_echo_blocking's default limit. The result is
  // dispatched to the handler's associated executor, so the coroutine resumes there. `pool` is
  // captured by reference and must outlive the call.
  return boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void(bool)>(
      [&pool, target](auto handler) {
        boost::asio::post(pool, [target, handler = std::move(handler)]() mutable {
          const bool answered = icmp_echo_blocking(target);
          auto ex = boost::asio::get_associated_executor(handler);
          boost::asio::dispatch(ex, [handler = std::move(handler), answered]() mutable { handler(answered); });
        });
      },
      boost::asio::use_awaitable);
}

}  // namespace vuzi::discovery
