/*
 * Tests the portal helpers: which URLs count as lying under the base, the stamp format at its
 * boundaries, the exact signed link, and that the two commands open only links that pass the
 * check.
 */
#include "portal/portal.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <fcntl.h>
#include <unistd.h>

#include "common/md5.hpp"

namespace vuzi::portal {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// The bare base fails, and so do a differently cased host, a longer host sharing the prefix,
// another scheme and the empty string. Each rejection echoes the URL in its message.
TEST(Portal, LinkCheck) {
  const std::string base = "https://portal.example.com";
  struct Case {
    std::string url;
    bool ok;
  } cases[] = {
      {base, false},
      {base + "/", true},
      {base + "/records?a=1&b=2", true},
      {"https://PORTAL.example.com/x", false},
      {"https://portal.example.com.evil.net/x", false},
      {"http://portal.example.com/x", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto r = check_portal_link(c.url, base);
    EXPECT_EQ(r.ok(), c.ok);
    if (!r.ok()) {
      EXPECT_EQ(r.error(), "not the customer portal: " + c.url);
    }
  }
}

sys_seconds at(int y, unsigned mo, unsigned d, int h, int mi, int s) {
  return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s};
}

// The boundaries are the last second of 2099 and the next one (year printed as "00"), a time with
// dropped milliseconds, the epoch, a time 48 hours before the epoch that prints as the epoch, and
// a leap day.
TEST(Portal, LoginStamp) {
  struct Case {
    system_clock::time_point t;
    const char* stamp;
  } cases[] = {
      {at(2099, 12, 31, 23, 59, 59), "991231235959"},
      {at(2099, 12, 31, 23, 59, 59) + seconds(1), "000101000000"},
      {at(2025, 3, 7, 4, 5, 6) + milliseconds(999), "250307040506"},
      {system_clock::time_point{}, "700101000000"},
      {system_clock::time_point{} - hours(48), "700101000000"},
      {at(2024, 2, 29, 12, 0, 0), "240229120000"},
  };
  for (const auto& c : cases) EXPECT_EQ(login_stamp(c.t), c.stamp);
}

TEST(Portal, FlightRecordsLink) {
  // The id keeps its spaces in the hash and never appears in the link. The second call shows the
  // tag percent-encoded in fid but hashed raw.
  const std::string link = flight_records_link(" id 7 ", "250307040506", "https://p.example", "vuzi");
  EXPECT_EQ(link, "https://p.example/login/?key=" + md5_hex(" id 7 vuzi250307040506") + "&fid=vuzi&stamp=250307040506");
  EXPECT_EQ(flight_records_link("a", "1", "https://p.example", "a b&"), "https://p.example/login/?key=" +
                                                                            md5_hex("aa b&1") + "&fid=a%20b%26&stamp=1");
  EXPECT_EQ(link.find("id 7"), std::string::npos);
  // The build-time base and tag produce a link that passes the default check.
  EXPECT_TRUE(check_portal_link(flight_records_link("x", "1"), kPortalBase).ok());
}

// Records what it was asked to open.
struct RecordingOpener final : BrowserOpener {
  std::vector<std::string> opened;
  Status open(const std::string& url) override {
    opened.push_back(url);
    return success();
  }
};

// A rejected link and a blank id open nothing. The two accepted links are opened in call order,
// and each command returns the exact link it opened.
TEST(Portal, CommandsOpenOnlyCheckedLinks) {
  RecordingOpener opener;
  auto r = open_portal_link(opener, "https://elsewhere.example/");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "not the customer portal: https://elsewhere.example/");
  EXPECT_FALSE(open_flight_records(opener, "  \t").ok());
  EXPECT_TRUE(opener.opened.empty());
  auto link = open_portal_link(opener, std::string(kPortalBase) + "/records");
  ASSERT_TRUE(link.ok());
  auto flights = open_flight_records(opener, "client-1");
  ASSERT_TRUE(flights.ok());
  EXPECT_EQ(opener.opened, (std::vector<std::string>{*link, *flights}));
}

}  // namespace
}  // namespace vuzi::portal
