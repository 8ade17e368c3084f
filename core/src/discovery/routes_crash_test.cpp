// The routes file must hold one complete document whatever moment the process dies at:
// a child rewrites it over and over from several threads and is killed at random points.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include "discovery/known_routes.hpp"

namespace vuzi::discovery {
namespace {

[[noreturn]] void rewrite_forever(const std::filesystem::path& file) {
  RoutesFile slot;
  slot.set_path(file);
  std::atomic<std::uint64_t> generation{1};
  auto writer = [&](unsigned seed) {
    std::mt19937 rng(seed);
    for (;;) {
      std::vector<KnownRoute> routes;
      const unsigned n = rng() % 200;  // sizes vary so a torn write would show
      for (unsigned i = 0; i < n; ++i)
        routes.push_back(KnownRoute{"10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1),
                                    Cidr{0x0a010000u, 24}, std::string(32, "0123456789abcdef"[rng() % 16]), rng()});
      slot.write(routes, generation++);
    }
  };
  std::thread a(writer, 1), b(writer, 2);
  writer(3);
}

TEST(RoutesFileCrash, KilledDuringRewritesLeavesALoadableFile) {
  char tmpl[] = "/tmp/vuzi-crash-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const auto file = std::filesystem::path(tmpl) / "discovery-routes.json";
  std::mt19937 rng(std::random_device{}());
  int checked = 0;
  for (int round = 0; round < 40; ++round) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) rewrite_forever(file);
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + rng() % 60000));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!std::filesystem::exists(file)) continue;  // killed before the first rename
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto parsed = parse_routes_file(text);
    ASSERT_TRUE(parsed.has_value()) << "round " << round << ": unreadable file of " << text.size() << " bytes";
    EXPECT_EQ(format_routes_file(*parsed), text);
    ++checked;
  }
  EXPECT_GT(checked, 20);
  std::filesystem::remove_all(tmpl);
}

}  // namespace
}  // namespace vuzi::discovery
