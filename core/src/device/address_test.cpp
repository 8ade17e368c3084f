#include "device/address.hpp"

#include <gtest/gtest.h>

namespace vuzi::device {
namespace {

struct NormaliseCase {
  const char* typed;
  const char* address;  // expected device address, or nullptr
  const char* message;  // expected message, or nullptr
};

const NormaliseCase kNormalise[] = {
    {"  192.168.1.20 \n", "192.168.1.20", nullptr},
    {"192.168.1.20:8080", "192.168.1.20", nullptr},
    {"HTTPS://Drone-7.Local./status", "drone-7.local", nullptr},
    {"http://drone-7.local:5050/x?y#z", "drone-7.local", nullptr},
    {"FE80::0001", "fe80::1", nullptr},
    {"::ffff:10.1.2.3", "::ffff:10.1.2.3", nullptr},
    {"[fe80::1]", nullptr, "not an address: [fe80::1]"},
    {"http://[FE80::1]:5050/", nullptr, "not an address: [fe80::1]"},
    {"", nullptr, "enter a hostname or IP address"},
    {"   \t ", nullptr, "enter a hostname or IP address"},
    {"ftp://drone.local", nullptr, "only HTTP device addresses are supported"},
    {"ws://drone.local", nullptr, "only HTTP device addresses are supported"},
    {"foo://drone.local", nullptr, "only HTTP device addresses are supported"},
    {"pilot@drone.local", nullptr, "an address cannot contain credentials"},
    {"http://pilot:secret@drone.local", nullptr, "an address cannot contain credentials"},
    {"http://:secret@drone.local", nullptr, "an address cannot contain credentials"},
    {"@drone.local", "drone.local", nullptr},
    {"http://@10.0.0.9/", "10.0.0.9", nullptr},
    {"drone_7.local", nullptr, "not an address: drone_7.local"},
    {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.local", nullptr,
     "not an address: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.local"},
    {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.local",
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.local", nullptr},
    {"-drone.local", nullptr, "not an address: -drone.local"},
    // Leading zeros: not an address literal, so the URL parser's number forms decide (octal).
    {"192.168.001.010", "192.168.1.8", nullptr},
    {"0x7f.1", "127.0.0.1", nullptr},
    {"3232235777", "192.168.1.1", nullptr},
    {"192.168.1.256", nullptr, "enter a valid hostname or IP address"},
    {"drone.local:99999", nullptr, "enter a valid hostname or IP address"},
    {"drone.local:80a", nullptr, "enter a valid hostname or IP address"},
    {"://drone", nullptr, "enter a valid hostname or IP address"},
    {"dro ne.local", nullptr, "enter a valid hostname or IP address"},
    {"Дрон.Local", "xn--d1asch.local", nullptr},
    {"bücher.example", "xn--bcher-kva.example", nullptr},
    {"DRONE%2D7.local", "drone-7.local", nullptr},
    {"https://10.0.0.5", "10.0.0.5", nullptr},
};

TEST(NormalizeAddress, Table) {
  for (const auto& c : kNormalise) {
    SCOPED_TRACE(c.typed);
    auto r = normalize_address(c.typed);
    if (c.address) {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(*r, c.address);
    } else {
      ASSERT_FALSE(r.ok()) << *r;
      EXPECT_EQ(r.error(), c.message);
    }
  }
}

TEST(DeviceBaseUrl, Table) {
  struct Case {
    const char* host;
    long long port;
    const char* url;
    const char* message;
  } cases[] = {
      {"192.168.1.20", 5050, "http://192.168.1.20:5050", nullptr},
      {"192.168.1.20", 8080, "http://192.168.1.20:8080", nullptr},
      {"fe80::1", 5050, "http://[fe80::1]:5050", nullptr},
      {"FE80::0001", 8300, "http://[fe80::1]:8300", nullptr},
      {"drone-7.local", 8200, "http://drone-7.local:8200", nullptr},
      {"192.168.1.20", 22, nullptr, "port 22 is not a module port"},
      {"192.168.1.20", 80, nullptr, "port 80 is not a module port"},
      {"drone_7", 8080, nullptr, "not an address: drone_7"},
      {"", 8080, nullptr, "not an address: "},
      {"a..b", 8080, nullptr, "not an address: a..b"},
      {"drone-.local", 8080, nullptr, "not an address: drone-.local"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " " + std::to_string(c.port));
    auto r = device_base_url(c.host, c.port);
    if (c.url) {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(*r, c.url);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), c.message);
    }
  }
}

TEST(DeviceBaseUrl, HostNameLengthLimit) {
  std::string label(63, 'a');
  std::string name = label + "." + label + "." + label + "." + std::string(61, 'b');  // 253 bytes
  ASSERT_EQ(name.size(), 253u);
  EXPECT_TRUE(device_base_url(name, 5050).ok());
  EXPECT_FALSE(device_base_url(name + "b", 5050).ok());
}

TEST(ParseIpv4Strict, RejectsOtherForms) {
  for (const char* bad : {"1.2.3", "1.2.3.4.5", "01.2.3.4", "1.2.3.4 ", "256.1.1.1", "1..3.4", "a.b.c.d", ""})
    EXPECT_FALSE(parse_ipv4_strict(bad)) << bad;
  EXPECT_TRUE(parse_ipv4_strict("0.0.0.0"));
  EXPECT_TRUE(parse_ipv4_strict("255.255.255.255"));
}

}  // namespace
}  // namespace vuzi::device

namespace vuzi::device {
namespace {

TEST(NormalizeAddress, DecodedControlCharactersAreRefused) {
  // The IDNA step once stopped at an encoded NUL and answered the name before it.
  for (const char* typed : {"http://\xC3\xA9%00.evil.example/", "\xC3\xA9%00.evil.example", "drone%00.local",
                            "dr%0Aone.local", "http://d%7Fone.local/", "%01drone.local"}) {
    SCOPED_TRACE(typed);
    auto r = normalize_address(typed);
    ASSERT_FALSE(r.ok()) << *r;
    EXPECT_EQ(r.error(), "enter a valid hostname or IP address");
  }
  EXPECT_EQ(*normalize_address("http://\xC3\xA9.evil.example/"), "xn--9ca.evil.example");
}

TEST(NormalizeAddress, ANormalAddressStaysAsItIs) {
  // Stored addresses are normalised again when read; the answer must not move. A name that
  // loses its final dots may turn into a number ("110.." into 110, an IPv4 address).
  struct Case {
    const char* typed;
    const char* address;
  } cases[] = {
      {"110..:10", "0.0.0.110"},
      {"http://10.1.2.3../", "10.1.2.3"},
      {"drone-7.local..", "drone-7.local"},
      {"0x7f.1..", "127.0.0.1"},
      {"http://192.168.1.20.:5050/", "192.168.1.20"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    auto r = normalize_address(c.typed);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, c.address);
    auto again = normalize_address(*r);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(*again, *r);
  }
}

TEST(DeviceUrl, PartsAndText) {
  struct Case {
    const char* host;
    std::uint16_t port;
    const char* target;
    const char* text;  // nullptr: refused
  } cases[] = {
      {"10.66.0.10", 5050, "/hkey", "http://10.66.0.10:5050/hkey"},
      {"10.66.0.10x", 5050, "/hkey", "http://10.66.0.10x:5050/hkey"},  // a host name, kept whole
      {"FE80::0001", 8080, "/cpujson", "http://[fe80::1]:8080/cpujson"},
      {"Drone-7.Local", 8000, "/api/state", "http://drone-7.local:8000/api/state"},
      {"drone_7.local", 5050, "/hkey", nullptr},
      {"[fe80::1]", 5050, "/hkey", nullptr},
      {"10.0.0.1", 0, "/hkey", nullptr},
      {"10.0.0.1", 5050, "hkey", nullptr},
      {"10.0.0.1", 5050, "/a b", nullptr},
      {"10.0.0.1", 5050, "/a\r\nHost: x", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    auto u = device_url(c.host, c.port, c.target);
    if (!c.text) {
      EXPECT_FALSE(u.ok());
      continue;
    }
    ASSERT_TRUE(u.ok()) << u.error();
    EXPECT_EQ(u->text(), c.text);
    EXPECT_EQ(u->port, c.port);
    EXPECT_EQ(u->target, c.target);
  }
}

TEST(DeviceUrl, SplitsUrlTextByPlainRules) {
  struct Case {
    const char* url;
    const char* host;  // nullptr: refused
    std::uint16_t port;
    const char* target;
  } cases[] = {
      {"http://10.66.0.10x:5050/hkey", "10.66.0.10x", 5050, "/hkey"},
      {"http://19.19.195.2e:5050/hkey", "19.19.195.2e", 5050, "/hkey"},
      {"http://127.0.0.1:8080/a?b=1#frag", "127.0.0.1", 8080, "/a?b=1"},
      {"http://127.0.0.1", "127.0.0.1", 80, "/"},
      {"http://127.0.0.1?x", "127.0.0.1", 80, "/?x"},
      {"HTTP://[FE80::1]:5050/x", "fe80::1", 5050, "/x"},
      {"http://[fe80::1]/x", "fe80::1", 80, "/x"},
      {"http://user@10.0.0.1/", nullptr, 0, nullptr},
      {"https://10.0.0.1/", nullptr, 0, nullptr},
      {"http://10.0.0.1:0/", nullptr, 0, nullptr},
      {"http://10.0.0.1:65536/", nullptr, 0, nullptr},
      {"http://10.0.0.1:5x/", nullptr, 0, nullptr},
      {"http://[fe80::1/", nullptr, 0, nullptr},
      {"http://drone_7:5050/", nullptr, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto u = split_device_url(c.url);
    if (!c.host) {
      EXPECT_FALSE(u.ok());
      continue;
    }
    ASSERT_TRUE(u.ok()) << u.error();
    EXPECT_EQ(u->host, c.host);
    EXPECT_EQ(u->port, c.port);
    EXPECT_EQ(u->target, c.target);
  }
}

}  // namespace
}  // namespace vuzi::device
