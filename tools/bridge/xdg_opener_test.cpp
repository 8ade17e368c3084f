// The bridge's browser opener, xdg-open, with the portal's link commands through it: a
// stand-in xdg-open on PATH records what it gets.
#include "xdg_opener.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "portal/portal.hpp"

namespace vuzi::bridge {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using portal::kPortalBase;

// A stand-in opener earlier on PATH that writes its arguments, one per line, to a file.
class OpenerTest : public ::testing::Test {
 protected:
  // The per-process directory holds an executable xdg-open placed ahead of the old PATH, so
  // posix_spawnp finds it first. The script writes a .tmp file and renames it, so the log appears
  // only when complete and wait_for_log never reads half of it.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vuzi-opener-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    log_ = dir_ / "args.txt";
    std::ofstream(dir_ / "xdg-open") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                                     << log_.string() << ".tmp'\nmv '" << log_.string() << ".tmp' '" << log_.string()
                                     << "'\n";
    fs::permissions(dir_ / "xdg-open", fs::perms::owner_all);
    // getenv can return null; an empty string is kept then so TearDown can still restore PATH.
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir_.string() + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    fs::remove_all(dir_);
  }
  // Polls up to 200 times at 10 ms (about two seconds) because open() does not wait for the child.
  // On timeout it reads the absent file and returns an empty string.
  std::string wait_for_log() {
    for (int i = 0; i < 200 && !fs::exists(log_); ++i) std::this_thread::sleep_for(milliseconds(10));
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_, log_;
  std::string old_path_;
  XdgOpener opener_;
};

TEST_F(OpenerTest, UrlArrivesWholeAsOneArgument) {
  // The URL holds shell metacharacters ($( ), quotes, a space, ;, &). The script prints each
  // argument on its own line, so a single line equal to the URL shows it arrived unsplit and
  // unexpanded.
  const std::string url = std::string(kPortalBase) + "/records?a=1&b=$(touch x)&c='q' d;e";
  auto r = portal::open_portal_link(opener_, url);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, url);
  EXPECT_EQ(wait_for_log(), url + "\n");
}

// The script lists its own /proc fd directory, one descriptor number per line.
TEST_F(OpenerTest, OpenerInheritsNoDescriptorsOfOurs) {
  std::ofstream(dir_ / "xdg-open") << "#!/bin/sh\nls /proc/$$/fd > '" << log_.string() << ".tmp'\nmv '"
                                   << log_.string() << ".tmp' '" << log_.string() << "'\n";
  // A descriptor without O_CLOEXEC survives exec unless the spawn closes it.
  const int fd = ::open("/dev/null", O_RDONLY);  // without close-on-exec, like an Asio socket
  ASSERT_GE(fd, 3);
  ASSERT_TRUE(opener_.open("https://x.example/").ok());
  const std::string fds = wait_for_log();
  ::close(fd);
  // The surrounding newlines keep a number such as 13 from matching fd 3.
  EXPECT_EQ(fds.find("\n" + std::to_string(fd) + "\n"), std::string::npos) << fds;
}

TEST_F(OpenerTest, FlightRecordsOpensTheLink) {
  auto r = portal::open_flight_records(opener_, "client-1");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r->starts_with(std::string(kPortalBase) + "/login/?key="));
  EXPECT_EQ(wait_for_log(), *r + "\n");
  // A client id of only blanks is refused.
  EXPECT_FALSE(portal::open_flight_records(opener_, "  \t").ok());
}

TEST_F(OpenerTest, RefusedLinkStartsNothing) {
  auto r = portal::open_portal_link(opener_, "https://elsewhere.example/");
  ASSERT_FALSE(r.ok());
  // The 100 ms wait gives a wrongly started opener time to write its log.
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_FALSE(fs::exists(log_));
}

TEST_F(OpenerTest, MissingOpenerReportsTheSystemError) {
  // With PATH reduced to the test directory and the script removed, posix_spawnp finds no
  // xdg-open, and its errno text reaches the error message.
  setenv("PATH", dir_.string().c_str(), 1);
  fs::remove(dir_ / "xdg-open");
  auto r = opener_.open("https://x.example/");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "could not open a browser: No such file or directory");
}

}  // namespace
}  // namespace vuzi::bridge
