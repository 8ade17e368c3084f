// The platform layer, the same cases against whichever implementation was built (Linux or
// Windows, the latter run under Wine): the system's address and route tables, ICMP echo,
// the data folder and the desktop theme. The test command runs it inside a throwaway
// namespace holding the lab below; outside it, the lab's cases fail rather than probe.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>

#include "common/atomic_file.hpp"
#include "discovery/network.hpp"
#include "discovery/system_tables.hpp"
#include "icmp_echo_blocking.hpp"
#include "lib/app_info.hpp"
#include "lib/startup.hpp"
#include "lib/theme.hpp"
#include "platform/theme_fixture.hpp"

namespace vuzi::app {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using discovery::Ipv4;
using namespace std::chrono;

constexpr Ipv4 ip(unsigned a, unsigned b, unsigned c, unsigned d) { return Ipv4(a << 24 | b << 16 | c << 8 | d); }

// The lab of the test command: two addresses on one link, a network and a single host
// behind a gateway on it, and nobody at .99.
constexpr Ipv4 kLabOwn = ip(10, 77, 12, 1);
constexpr Ipv4 kLabHost = ip(10, 77, 12, 10);
constexpr Ipv4 kLabGateway = ip(10, 77, 12, 254);
constexpr Ipv4 kLabSilent = ip(10, 77, 12, 99);

bool inside_lab() {
  for (const auto& a : discovery::read_ipv4_addresses())
    if (a.address == kLabOwn) return true;
  return false;
}

#define REQUIRE_LAB() \
  ASSERT_TRUE(inside_lab()) << "runs only inside the lab namespace that the test command makes for it"

TEST(PlatformLayer, AddressTableListsTheAdaptersAddresses) {
  REQUIRE_LAB();
  struct Case {
    Ipv4 address;
    std::uint8_t prefix;
  };
  const Case cases[] = {{kLabOwn, 24}, {kLabHost, 24}, {ip(127, 0, 0, 1), 8}};
  const auto table = discovery::read_ipv4_addresses();
  int lab_index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(discovery::format_ipv4(c.address));
    auto row = std::find_if(table.begin(), table.end(), [&](const auto& a) { return a.address == c.address; });
    ASSERT_NE(row, table.end());
    EXPECT_EQ(row->prefix, c.prefix);
    EXPECT_TRUE(row->preferred);
    EXPECT_NE(row->ifindex, 0);
    if (c.address != ip(127, 0, 0, 1)) {
      if (!lab_index) lab_index = row->ifindex;
      EXPECT_EQ(row->ifindex, lab_index) << "both lab addresses sit on one adapter";
    }
  }
  EXPECT_EQ(discovery::adapter_networks(table), (std::vector<discovery::Cidr>{{ip(10, 77, 12, 0), 24}}));
}

TEST(PlatformLayer, RouteTableListsOnLinkAndGatewayRoutes) {
  REQUIRE_LAB();
  struct Case {
    Ipv4 destination;
    unsigned prefix;
    Ipv4 next_hop;
  };
  const Case cases[] = {
      {ip(10, 77, 12, 0), 24, 0},
      {ip(10, 77, 13, 0), 24, kLabGateway},
      {ip(10, 77, 14, 7), 32, kLabGateway},
  };
  const auto routes = discovery::read_ipv4_routes();
  for (const auto& c : cases) {
    SCOPED_TRACE(discovery::format_ipv4(c.destination) + "/" + std::to_string(c.prefix));
    auto row = std::find_if(routes.begin(), routes.end(), [&](const auto& r) {
      return r.destination == c.destination && r.prefix == c.prefix;
    });
    ASSERT_NE(row, routes.end());
    EXPECT_EQ(row->next_hop, c.next_hop);
    EXPECT_TRUE(row->valid);
    EXPECT_NE(row->ifindex, 0);
  }
  // What discovery makes of the two tables: the networks behind the gateway, and a
  // fingerprint naming the adapter address and those routes.
  const auto tables = discovery::read_system_tables();
  const auto networks = discovery::route_table_networks(tables);
  for (const discovery::Cidr& want : {discovery::Cidr{ip(10, 77, 13, 0), 24}, discovery::Cidr{ip(10, 77, 14, 7), 32}})
    EXPECT_NE(std::find(networks.begin(), networks.end(), want), networks.end()) << discovery::cidr_text(want);
  const auto fingerprint = discovery::adapter_fingerprint(tables);
  for (const std::string want : {"10.77.12.1/24", "route 10.77.13.0/24", "route 10.77.14.7/32"})
    EXPECT_NE(std::find(fingerprint.begin(), fingerprint.end(), want), fingerprint.end()) << want;
}

TEST(PlatformLayer, EchoIsAnsweredOnlyByALiveHost) {
  REQUIRE_LAB();
  struct Case {
    Ipv4 target;
    bool answered;
  };
  const Case cases[] = {{kLabHost, true}, {kLabSilent, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(discovery::format_ipv4(c.target));
    EXPECT_EQ(discovery::icmp_echo_blocking(c.target, milliseconds(800)), c.answered);
    asio::io_context io;
    auto f = asio::co_spawn(io, discovery::icmp_echo(c.target, milliseconds(800)), asio::use_future);
    io.run();
    EXPECT_EQ(f.get(), c.answered);
  }
}

// Echoes waiting for their limit never hold the thread that runs the caller's tasks.
TEST(PlatformLayer, EchoesLeaveTheCallersThreadFree) {
  REQUIRE_LAB();
  asio::io_context io;  // one thread: the caller's
  std::vector<std::future<bool>> echoes;
  for (int i = 0; i < 6; ++i)
    echoes.push_back(asio::co_spawn(io, discovery::icmp_echo(kLabSilent, milliseconds(1500)), asio::use_future));
  asio::steady_timer timer(io, milliseconds(100));
  steady_clock::time_point fired;
  const auto start = steady_clock::now();
  timer.async_wait([&](auto) { fired = steady_clock::now(); });
  io.run();
  EXPECT_LT(fired - start, milliseconds(1000)) << "the timer waited for the echoes";
  for (auto& e : echoes) EXPECT_FALSE(e.get());
}

// Where the per-user data folder is: the base each system names for it, and the
// application's identifier under it. Files are replaced there whole.
TEST(PlatformLayer, DataFolderIsTheUsersOwnAndTakesWholeFiles) {
  struct Case {
    const char* platform;
    const char* base_variable;  // the environment's name for the base folder
  };
  const Case cases[] = {{"linux", "XDG_DATA_HOME"}, {"windows", "APPDATA"}};
  const auto c = std::find_if(std::begin(cases), std::end(cases),
                              [](const Case& c) { return std::string(c.platform) == kPlatform; });
  ASSERT_NE(c, std::end(cases)) << kPlatform;
  const fs::path scratch = fs::temp_directory_path() / ("vuzi-platform-" + std::to_string(
      steady_clock::now().time_since_epoch().count()));
  if (std::string(c->platform) == "linux") setenv(c->base_variable, scratch.string().c_str(), 1);
  const char* base = std::getenv(c->base_variable);
  ASSERT_TRUE(base && *base);

  const auto folder = resolve_data_folder();
  ASSERT_TRUE(folder);
  EXPECT_TRUE(folder->is_absolute());
  EXPECT_EQ(fs::weakly_canonical(folder->parent_path()), fs::weakly_canonical(fs::path(base)));
  EXPECT_EQ(folder->filename(), fs::path(kAppId));

  fs::create_directories(*folder);
  const fs::path file = *folder / "discovery-routes.json";
  for (const std::string text : {std::string("[1]"), std::string(5000, 'x')}) {
    ASSERT_FALSE(write_file_atomically(file, text, 0600));
    std::ifstream in(file, std::ios::binary);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), text);
  }
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(*folder)) ++entries;
  EXPECT_EQ(entries, 1) << "a temporary file was left beside the data";
  // A folder that is not there: the failure is reported and nothing is created.
  EXPECT_TRUE(write_file_atomically(*folder / "missing" / "f.json", "[]", 0600));
  EXPECT_FALSE(fs::exists(*folder / "missing"));
  fs::remove_all(*folder);
  if (std::string(c->platform) == "linux") {
    unsetenv(c->base_variable);
    fs::remove_all(scratch);
  }
}

TEST(PlatformLayer, ThemeFollowsTheDesktopSetting) {
  using testing::DesktopTheme;
  struct Case {
    DesktopTheme theme;
    bool dark;
  };
  const Case cases[] = {{DesktopTheme::Dark, true}, {DesktopTheme::Light, false}, {DesktopTheme::Unset, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.theme));
    testing::set_desktop_theme(c.theme);
    const auto output = query_theme_setting();
    testing::restore_desktop_theme();
    EXPECT_EQ(theme_output_is_dark(output), c.dark) << (output ? *output : "(no output)");
    if (c.theme != DesktopTheme::Unset) EXPECT_TRUE(output);
  }
  // What the rule makes of outputs it was not written for.
  EXPECT_FALSE(theme_output_is_dark(std::nullopt));
  EXPECT_FALSE(theme_output_is_dark(std::string("\xff prefer-dark 0x0")));
}

}  // namespace
}  // namespace vuzi::app
