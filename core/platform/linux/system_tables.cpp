/*
 * Reads the host's IPv4 addresses and routes from the kernel through rtnetlink dumps. netlink_dump
 * opens a fresh socket on each call and sends one dump request tagged with a process-wide sequence
 * number. It then passes every matching message to a callback until NLMSG_DONE arrives. The two
 * readers decode each message's attributes into AdapterAddress or RouteRow values and return an
 * empty list when the dump fails. read_system_tables runs both dumps, one after the other.
 */
#include "discovery/system_tables.hpp"

#include <arpa/inet.h>
#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>

namespace vuzi::discovery {

namespace {

// Owns one descriptor and closes it on destruction; copying is deleted so it is closed once. A
// failed socket() leaves it not ok.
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
  // After 2 s without data recv fails with a timeout error, which ends the dump with false.
  timeval tv{2, 0};  // the kernel answers at once; never hang start-up or a sweep on it
  ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);

  static std::atomic<std::uint32_t> next_seq{1};
  const std::uint32_t seq = next_seq++;
  // Sized for the header plus both payload types, so payload_len must not exceed them together;
  // zero-filled so unset request fields are 0.
  alignas(nlmsghdr) char req[NLMSG_SPACE(sizeof(rtmsg) + sizeof(ifaddrmsg))] = {};
  auto* hdr = reinterpret_cast<nlmsghdr*>(req);
  // Counts the header plus payload only, and exactly that many bytes are sent.
  hdr->nlmsg_len = NLMSG_LENGTH(payload_len);
  hdr->nlmsg_type = type;
  hdr->nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  hdr->nlmsg_seq = seq;
  std::memcpy(NLMSG_DATA(hdr), payload, payload_len);
  // nl_pid left at 0 addresses the kernel.
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(fd.get(), req, hdr->nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
    return false;

  std::vector<char> buf(32768);
  for (;;) {
    ssize_t n = ::recv(fd.get(), buf.data(), buf.size(), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    int len = int(n);
    // One recv can carry several messages; NLMSG_OK and NLMSG_NEXT walk them while shrinking len,
    // and messages with another sequence number are skipped.
    for (auto* m = reinterpret_cast<const nlmsghdr*>(buf.data()); NLMSG_OK(m, len); m = NLMSG_NEXT(m, len)) {
      if (m->nlmsg_seq != seq) continue;
      if (m->nlmsg_type == NLMSG_DONE) return true;
      // A single error message fails the whole dump, and the caller then drops what it collected.
      if (m->nlmsg_type == NLMSG_ERROR) return false;
      each(m);
    }
  }
}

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
    // ifa_flags has only 8 bits; an IFA_FLAGS attribute carries the full 32-bit set and replaces
    // it.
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
    // Tentative, failed or deprecated addresses are still listed, marked as not preferred.
    const bool preferred = !(flags & (IFA_F_TENTATIVE | IFA_F_DADFAILED | IFA_F_DEPRECATED));
    out.push_back(AdapterAddress{int(ifa->ifa_index), *own, ifa->ifa_prefixlen, preferred});
  });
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
    if (rt->rtm_family != AF_INET || rt->rtm_type != RTN_UNICAST) return;
    // rtm_table has only 8 bits; an RTA_TABLE attribute carries the full table number and replaces
    // it.
    std::uint32_t table = rt->rtm_table;
    // Fields whose attribute is missing keep RouteRow's own values; a default route has no RTA_DST
    // and a prefix of 0.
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

SystemTables read_system_tables() { return SystemTables{read_ipv4_addresses(), read_ipv4_routes()}; }

}  // namespace vuzi::discovery
