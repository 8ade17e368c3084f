/*
 * Tests parse_interface_listing on a plain Linux listing and on one wrapped in HTML with CRLF
 * endings. It also tests medium_of_interface on a table of names.
 */
#include "discovery/ifconfig.hpp"

#include <gtest/gtest.h>

namespace vuzi::discovery {
namespace {

Ipv4 ip(const char* t) { return *parse_ipv4(t); }

TEST(InterfaceListing, PlainLinuxOutput) {
  const char* text =
      "eth0: flags=4163<UP,BROADCAST,RUNNING,MULTICAST>  mtu 1500\n"
      "        inet 192.168.7.2  netmask 0xffffff00  broadcast 192.168.7.255\n"
      "        inet6 fe80::1  prefixlen 64\n"
      "\n"
      "lo: flags=73<UP,LOOPBACK,RUNNING>  mtu 65536\n"
      "        inet 127.0.0.1  netmask 255.0.0.0\n"
      "\n"
      "wlan0: flags=4163<UP>  mtu 1500\n"
      "        inet 10.8.0.5  netmask 255.255.252.0\n"
      "        inet 10.9.0.5  netmask 255.0.255.0\n"
      "        inet 10.10.0.5\n"
      "        inet nonsense netmask 255.255.255.0\n"
      "       inet6 ::1\n"
      "usb0 has no colon\n"
      "        inet 172.16.0.9  netmask ffff0000\n";
  auto l = parse_interface_listing(text);
  EXPECT_EQ(l.iface_of, (std::map<std::string, std::string>{{"192.168.7.2", "eth0"},
                                                            {"10.8.0.5", "wlan0"},
                                                            {"10.9.0.5", "wlan0"},
                                                            {"10.10.0.5", "wlan0"},
                                                            {"172.16.0.9", "wlan0"}}));
  EXPECT_EQ(l.networks, (std::vector<Cidr>{{ip("192.168.7.0"), 24}, {ip("10.8.0.0"), 22}, {ip("172.16.0.0"), 16}}));
}

TEST(InterfaceListing, InsidePreBlockWithCrLfAndZeroMask) {
  const char* text =
      "<html><body><pre>enp3s0: flags=4163  mtu 1500\r\n"
      "\tinet 10.77.1.10  netmask 0xFFFFFF00\r\n"
      "tun0: flags=1\r\n"
      "\tinet 10.50.0.2  netmask 0x0\r\n"
      "\tinet 10.50.0.2  netmask\r\n"
      "</pre></body></html>";
  auto l = parse_interface_listing(text);
  // Only a leading "<pre>" is removed from a name; other markup before it stays part of it.
  EXPECT_EQ(l.iface_of.at("10.77.1.10"), "<html><body><pre>enp3s0");
  EXPECT_EQ(l.iface_of.at("10.50.0.2"), "tun0");
  // 0x0 is a contiguous zero-length mask, so {0, 0} is recorded. The repeated address with a bare
  // "netmask" only maps the interface again.
  EXPECT_EQ(l.networks, (std::vector<Cidr>{{ip("10.77.1.0"), 24}, {0, 0}}));

  // With <pre> leading the line, it is removed and the name is clean.
  auto pre = parse_interface_listing("<pre>eth1: flags=1\n  inet 10.77.2.10  netmask 255.255.255.0\n</pre>\n");
  EXPECT_EQ(pre.iface_of.at("10.77.2.10"), "eth1");
}

TEST(InterfaceListing, NoNameYetOrLoopbackRecordsNothing) {
  // The first inet line comes before any interface name, and the second sits under lo.
  auto l = parse_interface_listing("   inet 10.0.0.1 netmask 255.255.255.0\nlo: x\n  inet 127.0.0.1 netmask 255.0.0.0\n");
  EXPECT_TRUE(l.iface_of.empty());
  EXPECT_TRUE(l.networks.empty());
}

TEST(Medium, Table) {
  // "WL" is lower-cased to "wl" and has two characters, so it is wifi; "e" and "" are too short
  // and are unknown.
  const std::pair<const char*, const char*> cases[] = {
      {"wlan0", "wifi"},         {"wlp2s0", "wifi"},      {"eth0", "ethernet"}, {"enp3s0", "ethernet"},
      {" ETH1 ", "ethernet"},    {"usb0", "ethernet"},    {"tailscale0", "unknown"}, {"e", "unknown"},
      {"", "unknown"},           {"WL", "wifi"},          {"lo", "unknown"},
  };
  for (auto [name, want] : cases) EXPECT_EQ(medium_of_interface(name), want) << name;
}

}  // namespace
}  // namespace vuzi::discovery
