// The window and the bridge share the data folder: two processes rewriting the routes
// file at the same time must never leave it, even for a moment, anything but one complete
// document of one of them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "discovery/known_routes.hpp"

namespace vuzi::discovery {
namespace {

[[noreturn]] void rewrite_forever(const std::filesystem::path& file, unsigned routes) {
  RoutesFile slot;  // a process of its own: its own slot and generations
  slot.set_path(file);
  std::vector<KnownRoute> list;
  for (unsigned i = 0; i < routes; ++i)
    list.push_back(KnownRoute{"10.2." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1),
                              Cidr{0x0a020000u, 24}, std::string(32, 'a' + char(routes % 6)), i});
  for (std::uint64_t generation = 1;; ++generation) slot.write(list, generation);
}

TEST(RoutesFileTwoWriters, TheFileIsAlwaysOneWholeDocument) {
  char tmpl[] = "/tmp/vuzi-two-writers-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const auto file = std::filesystem::path(tmpl) / "discovery-routes.json";
  // Different sizes, so that one's bytes inside the other's file would show.
  std::vector<pid_t> writers;
  for (unsigned routes : {3u, 400u}) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) rewrite_forever(file, routes);
    writers.push_back(pid);
  }
  int reads = 0, bad = 0;
  std::string sample;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < until) {
    std::ifstream in(file, std::ios::binary);
    if (!in) continue;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ++reads;
    auto parsed = parse_routes_file(text);
    if (!parsed || (parsed->size() != 3 && parsed->size() != 400)) {
      ++bad;
      sample = text.substr(0, 120);
    }
  }
  for (pid_t pid : writers) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  std::filesystem::remove_all(tmpl);
  EXPECT_GT(reads, 50);
  EXPECT_EQ(bad, 0) << "of " << reads << " reads, e.g. " << sample;
}

}  // namespace
}  // namespace vuzi::discovery
