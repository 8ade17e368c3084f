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
  const std::string link = flight_records_link(" id 7 ", "250307040506", "https://p.example", "vuzi");
  EXPECT_EQ(link, "https://p.example/login/?key=" + md5_hex(" id 7 vuzi250307040506") + "&fid=vuzi&stamp=250307040506");
  EXPECT_EQ(flight_records_link("a", "1", "https://p.example", "a b&"), "https://p.example/login/?key=" +
                                                                            md5_hex("aa b&1") + "&fid=a%20b%26&stamp=1");
  EXPECT_EQ(link.find("id 7"), std::string::npos);
  EXPECT_TRUE(check_portal_link(flight_records_link("x", "1"), kPortalBase).ok());
}

// A stand-in opener earlier on PATH that writes its arguments, one per line, to a file.
class OpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vuzi-opener-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    log_ = dir_ / "args.txt";
    std::ofstream(dir_ / "xdg-open") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                                     << log_.string() << ".tmp'\nmv '" << log_.string() << ".tmp' '" << log_.string()
                                     << "'\n";
    fs::permissions(dir_ / "xdg-open", fs::perms::owner_all);
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir_.string() + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    fs::remove_all(dir_);
  }
  std::string wait_for_log() {
    for (int i = 0; i < 200 && !fs::exists(log_); ++i) std::this_thread::sleep_for(milliseconds(10));
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_, log_;
  std::string old_path_;
};

TEST_F(OpenerTest, UrlArrivesWholeAsOneArgument) {
  const std::string url = std::string(kPortalBase) + "/records?a=1&b=$(touch x)&c='q' d;e";
  auto r = open_portal_link(url);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, url);
  EXPECT_EQ(wait_for_log(), url + "\n");
}

TEST_F(OpenerTest, OpenerInheritsNoDescriptorsOfOurs) {
  std::ofstream(dir_ / "xdg-open") << "#!/bin/sh\nls /proc/$$/fd > '" << log_.string() << ".tmp'\nmv '"
                                   << log_.string() << ".tmp' '" << log_.string() << "'\n";
  const int fd = ::open("/dev/null", O_RDONLY);  // without close-on-exec, like an Asio socket
  ASSERT_GE(fd, 3);
  ASSERT_TRUE(open_in_browser("https://x.example/").ok());
  const std::string fds = wait_for_log();
  ::close(fd);
  EXPECT_EQ(fds.find("\n" + std::to_string(fd) + "\n"), std::string::npos) << fds;
}

TEST_F(OpenerTest, FlightRecordsOpensTheLink) {
  auto r = open_flight_records("client-1");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r->starts_with(std::string(kPortalBase) + "/login/?key="));
  EXPECT_EQ(wait_for_log(), *r + "\n");
  EXPECT_FALSE(open_flight_records("  \t").ok());
}

TEST_F(OpenerTest, RefusedLinkStartsNothing) {
  auto r = open_portal_link("https://elsewhere.example/");
  ASSERT_FALSE(r.ok());
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_FALSE(fs::exists(log_));
}

TEST_F(OpenerTest, MissingOpenerReportsTheSystemError) {
  setenv("PATH", dir_.string().c_str(), 1);
  fs::remove(dir_ / "xdg-open");
  auto r = open_in_browser("https://x.example/");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "could not open a browser: No such file or directory");
}

}  // namespace
}  // namespace vuzi::portal
