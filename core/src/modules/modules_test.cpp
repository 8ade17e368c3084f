/*
 * Tests module probing. A table of fake answers keyed by "address:port" checks which ids come back
 * and how many requests went out. A timing test shows that the three checks overlap, and a
 * recording opener shows which URLs open_module refuses before opening anything.
 */
#include "modules/modules.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace vuzi::modules {
namespace {

using device::HttpRequest;
using device::Millis;
using vuzi::testing::answer;
using vuzi::testing::FakeClient;
using vuzi::testing::run_sync;
using vuzi::testing::transport_error;

TEST(Modules, WendraState) {
  EXPECT_TRUE(is_wendra_state(R"({"status":null})"));
  EXPECT_TRUE(is_wendra_state(R"( {"status":{"a":1},"x":2} )"));
  EXPECT_FALSE(is_wendra_state(R"({"state":1})"));
  EXPECT_FALSE(is_wendra_state(R"({"status":1} x)"));
  EXPECT_FALSE(is_wendra_state(R"([{"status":1}])"));
  EXPECT_FALSE(is_wendra_state("<html>"));
}

// Per address and port: nothing = no answer.
using Answers = std::map<std::string, std::optional<std::pair<unsigned, std::string>>>;

TEST(Modules, Probe) {
  struct Case {
    const char* name;
    Answers answers;  // key "address:port"
    std::vector<std::string> addresses;
    ProbeAnswer want;
    std::size_t requests;
  } cases[] = {
      {"only corvel, 404", {{"10.0.0.1:8080", std::pair{404u, "x"}}}, {"10.0.0.1"}, {{"corvel"}, true}, 3},
      {"only wendra", {{"10.0.0.1:8000", std::pair{200u, R"({"status":null})"}}}, {"10.0.0.1"}, {{"wendra"}, true}, 3},
      {"page on 8000, core answers",
       {{"10.0.0.1:8000", std::pair{200u, "<html>"}}, {"10.0.0.1:5050", std::pair{200u, "pong"}}},
       {"10.0.0.1"},
       {{}, true},
       3},
      {"page on 8000 alone is nobody", {{"10.0.0.1:8000", std::pair{200u, "<html>"}}}, {"10.0.0.1"}, {{}, false}, 3},
      {"second address",
       {{"10.0.0.2:8080", std::pair{200u, "{}"}}, {"10.0.0.2:8000", std::pair{200u, R"({"status":"ok"})"}}},
       {"10.0.0.1", "10.0.0.2", "10.0.0.3"},
       {{"corvel", "wendra"}, true},
       6},
      {"none", {}, {"10.0.0.1", "10.0.0.2"}, {{}, false}, 6},
      {"empty list", {}, {}, {{}, false}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeClient client([&c](const HttpRequest& r) {
      for (const auto& [key, a] : c.answers)
        if (r.url.starts_with("http://" + key + "/") && a) return answer(a->first, a->second);
      return transport_error();
    });
    EXPECT_EQ(run_sync(probe_modules(client, c.addresses)), c.want);
    auto reqs = client.requests();
    EXPECT_EQ(reqs.size(), c.requests);
    for (const auto& r : reqs) EXPECT_EQ(r.limit, Millis(1200));
  }
}

TEST(Modules, ThreeChecksRunAtOnce) {
  // Each answer is delayed 300 ms, so three checks in a row would take about 900 ms; finishing
  // under 700 ms shows they overlap. Only corvel is reported, because "{}" has no "status".
  FakeClient client([](const HttpRequest&) { return answer(200, "{}", Millis(300)); });
  const auto start = std::chrono::steady_clock::now();
  auto p = run_sync(probe_modules(client, {"10.0.0.1"}));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(700));
  EXPECT_EQ(p, (ProbeAnswer{{"corvel"}, true}));
}

TEST(Modules, OpenModuleRefusesBeforeStartingABrowser) {
  struct Opener final : BrowserOpener {
    std::vector<std::string> opened;
    Status open(const std::string& url) override {
      opened.push_back(url);
      return success();
    }
  } opener;
  // Port 22 and a bad host are refused with the opener untouched. The IPv6 address comes back
  // lowercased and in brackets.
  auto r = open_module(opener, "192.168.1.20", 22);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "port 22 is not a module port");
  r = open_module(opener, "bad_host", 8080);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "not an address: bad_host");
  EXPECT_TRUE(opener.opened.empty());
  EXPECT_EQ(*open_module(opener, "FE80::1", 8000), "http://[fe80::1]:8000");
  EXPECT_EQ(opener.opened, std::vector<std::string>{"http://[fe80::1]:8000"});
}

}  // namespace
}  // namespace vuzi::modules
