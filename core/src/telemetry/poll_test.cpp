/*
 * Drives the status poll, the password check, sd_locked and wait_sd_locked against FakeClient. Its
 * handler decides, per request URL, whether to answer, fail at the transport or throw, and it
 * records each request with its URL and time limit. Each coroutine runs through run_sync, and its
 * result and the recorded requests are checked afterwards. The tests fix the order across
 * addresses, the concurrency of the two requests per address, how each telemetry body maps to an
 * outcome, the fallback from /camstate to /getlock, and the counting of steady reads.
 */
#include "telemetry/poll.hpp"

#include <gtest/gtest.h>

#include <boost/json/value.hpp>

#include "test_support.hpp"

namespace vuzi::telemetry {
namespace {

using device::HttpRequest;
using device::Millis;
using vuzi::testing::answer;
using vuzi::testing::FakeClient;
using vuzi::testing::run_sync;
using vuzi::testing::transport_error;

bool ends_with(const std::string& s, std::string_view tail) { return s.size() >= tail.size() && s.ends_with(tail); }

// Any body that parses gives a definite answer. It is true only for a non-empty string hash inside
// an object named manage, and false for every other shape, including a non-object top level. Only
// text that fails to parse, such as HTML, a cut-off object or an empty body, leaves the state
// unknown.
TEST(PasswordSetCheck, Bodies) {
  struct Case {
    const char* body;
    std::optional<bool> want;
  } cases[] = {
      {R"({"manage":{"hash":"abc"}})", true},
      {R"({"manage":{"hash":""}})", false},
      {R"({"manage":{"hash":null}})", false},
      {R"({"manage":{"hash":5}})", false},
      {R"({"manage":{}})", false},
      {R"({"manage":"x"})", false},
      {R"({})", false},
      {R"([1])", false},
      {R"(<html>)", std::nullopt},
      {R"({"manage":)", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(password_set_from_body(c.body), c.want);
  }
}

const char* kRecord = R"({"battery_voltage":12.4,"cpu_usage":10})";

// With no addresses the loop in poll_drone never runs, so the outcome is unreachable and no
// request is made.
TEST(PollDrone, EmptyAddressListIsUnreachableWithoutRequests) {
  FakeClient client([](const HttpRequest&) { return answer(200, "{}"); });
  auto v = run_sync(poll_drone(client, {}));
  EXPECT_EQ(v.as_object().at("kind"), "unreachable");
  EXPECT_TRUE(client.requests().empty());
}

// Timeouts at the first address make its telemetry read report no answer, so the poll moves on.
// The second address gives kind ok, 12.4 V and password_set true. That makes four requests, two
// per address, each carrying the 4000 ms poll limit.
TEST(PollDrone, FirstAddressTimesOutSecondAnswers) {
  FakeClient client([](const HttpRequest& r) {
    if (r.url.starts_with("http://10.0.0.1:")) return transport_error("operation timed out");
    if (ends_with(r.url, "/localrev")) return answer(200, R"({"manage":{"hash":"h"}})");
    return answer(200, kRecord);
  });
  auto v = run_sync(poll_drone(client, {"10.0.0.1", "10.0.0.2"}));
  auto& o = v.as_object();
  EXPECT_EQ(o.at("kind"), "ok");
  EXPECT_EQ(o.at("battery_v"), 12.4);
  EXPECT_EQ(o.at("password_set"), true);
  auto reqs = client.requests();
  ASSERT_EQ(reqs.size(), 4u);
  for (const auto& r : reqs) {
    ASSERT_TRUE(r.limit);
    EXPECT_EQ(*r.limit, Millis(4000));
  }
  // Strictly in order: both requests of the first address before any of the second.
  EXPECT_TRUE(reqs[0].url.starts_with("http://10.0.0.1:8080/"));
  EXPECT_TRUE(reqs[1].url.starts_with("http://10.0.0.1:8080/"));
  EXPECT_TRUE(reqs[2].url.starts_with("http://10.0.0.2:8080/"));
}

TEST(PollDrone, TwoRequestsOfAnAddressRunAtOnce) {
  FakeClient client([](const HttpRequest& r) {
    if (ends_with(r.url, "/localrev")) return answer(200, "{}", Millis(300));
    // Each answer is delayed 300 ms. Run one after the other, the two requests would take at least
    // 600 ms, so finishing under 550 ms shows they wait together. The "{}" from /localrev parses
    // but has no manage, so password_set is false.
    return answer(200, kRecord, Millis(300));
  });
  const auto start = std::chrono::steady_clock::now();
  auto v = run_sync(poll_drone(client, {"10.0.0.1"}));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(v.as_object().at("kind"), "ok");
  EXPECT_EQ(v.as_object().at("password_set"), false);
  EXPECT_LT(took, std::chrono::milliseconds(550));
}

// After trimming, a leading '<' means a login page, and the poll ends at the first address with
// needs_password. An object with no members is still ok. A body the strict reader rejects, an
// empty body or non-JSON counts as no answer, so the second address is asked. Each address tried
// costs two requests. The failing /localrev leaves password_set null.
TEST(PollDrone, OutcomesPerTelemetryBody) {
  struct Case {
    const char* body;
    const char* kind;       // outcome at the first address
    int addresses_tried;
  } cases[] = {
      {"  <html>locked</html>", "needs_password", 1},
      {" {} ", "ok", 1},
      {"{ }", "ok", 1},
      {R"({"locked":1})", "ok", 2},  // silent at the first, the second answers
      {"", "ok", 2},
      {"not json", "ok", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    std::string body = c.body;
    FakeClient client([body](const HttpRequest& r) {
      if (ends_with(r.url, "/localrev")) return transport_error();
      if (r.url.starts_with("http://10.0.0.1:")) return answer(200, body);
      return answer(200, kRecord);
    });
    auto v = run_sync(poll_drone(client, {"10.0.0.1", "10.0.0.2"}));
    EXPECT_EQ(v.as_object().at("kind"), c.kind);
    EXPECT_EQ(int(client.requests().size()), 2 * c.addresses_tried);
    if (std::string(c.kind) == "ok") { EXPECT_EQ(v.as_object().at("password_set"), nullptr); }
  }
}

TEST(PollDrone, EmptyObjectAndWhiteSpaceObjectDiffer) {
  // Both paths of the conditional give "{}", so /localrev also answers "{}" and password_set is
  // false. The exact telemetry text "{}" yields reporting false.
  FakeClient empty([](const HttpRequest& r) { return answer(200, ends_with(r.url, "/cpujson") ? "{}" : "{}"); });
  auto a = run_sync(poll_drone(empty, {"10.0.0.1"})).as_object();
  EXPECT_EQ(a.at("reporting"), false);
  EXPECT_EQ(a.at("password_set"), false);
  // "{ }" is not exactly "{}", so it goes through the record reader and gives an empty record with
  // reporting true. The /localrev body "x" fails to parse, so password_set is null.
  FakeClient spaced([](const HttpRequest& r) { return answer(200, ends_with(r.url, "/cpujson") ? "{ }" : "x"); });
  auto b = run_sync(poll_drone(spaced, {"10.0.0.1"})).as_object();
  EXPECT_EQ(b.at("reporting"), true);
  EXPECT_EQ(b.at("password_set"), nullptr);
}

TEST(PollDrone, AllSilentIsUnreachable) {
  FakeClient client([](const HttpRequest&) { return transport_error("connection refused"); });
  auto v = run_sync(poll_drone(client, {"10.0.0.1", "bad_host", "10.0.0.3"}));
  EXPECT_EQ(v.as_object().at("kind"), "unreachable");
  // The two usable addresses make two requests each, and "bad_host" makes none.
  EXPECT_EQ(client.requests().size(), 4u);  // the unusable address is skipped
}

// This computer's own shortage is never a drone that did not answer: in the telemetry request
// it fails the poll as ours; in the password check it leaves the password state unknown.
TEST(PollDrone, OwnShortage) {
  struct Case {
    const char* short_of;  // the request that meets the shortage
    const char* kind;      // nullptr: the poll fails as ours
  } cases[] = {{"/localrev", "ok"}, {"/cpujson", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.short_of);
    const std::string short_of = c.short_of;
    FakeClient client([short_of](const HttpRequest& r) {
      if (ends_with(r.url, short_of)) throw device::LocalExhaustion("the answers in flight fill their memory");
      if (ends_with(r.url, "/localrev")) return answer(200, R"({"manage":{"hash":"h"}})");
      return answer(200, kRecord);
    });
    // A shortage thrown from /cpujson is not caught on the telemetry side, so it leaves poll_drone
    // through run_sync. Thrown from /localrev, it is caught and logged in read_password_set, and
    // the poll still reports the record.
    if (!c.kind) {
      EXPECT_THROW(run_sync(poll_drone(client, {"10.0.0.1"})), device::LocalExhaustion);
      continue;
    }
    auto v = run_sync(poll_drone(client, {"10.0.0.1"}));
    EXPECT_EQ(v.as_object().at("kind"), c.kind);
    EXPECT_EQ(v.as_object().at("password_set"), nullptr);
    EXPECT_EQ(v.as_object().at("reporting"), true);
  }
}

// A boolean locked in /camstate settles the answer with one request. A missing, null or
// non-boolean flag, a non-JSON body or a transport failure falls back to /getlock on the core
// port. Its trimmed body must be exactly "1" or "0": " 0 " gives false, while "2", "true" and ""
// give nothing.
TEST(SdLocked, Sources) {
  struct Case {
    std::optional<std::string> camstate, getlock;  // nothing = transport failure
    std::optional<bool> want;
    bool asks_core;
  } cases[] = {
      {R"({"locked":true,"camera":"x"})", "0", true, false},
      {R"({"locked":false})", "1", false, false},
      {R"({"camera":"x"})", "1\n", true, true},
      {R"({"locked":null})", " 0 ", false, true},
      {R"({"locked":1})", "2", std::nullopt, true},
      {"<html>", "true", std::nullopt, true},
      {std::nullopt, "", std::nullopt, true},
      {std::nullopt, std::nullopt, std::nullopt, true},
  };
  for (const auto& c : cases) {
    FakeClient client([&c](const HttpRequest& r) {
      const auto& body = ends_with(r.url, "/camstate") ? c.camstate : c.getlock;
      if (!body) return transport_error();
      return answer(200, *body);
    });
    EXPECT_EQ(run_sync(sd_locked(client, "10.0.0.1")), c.want);
    auto reqs = client.requests();
    ASSERT_EQ(reqs.size(), c.asks_core ? 2u : 1u);
    EXPECT_EQ(reqs[0].url, "http://10.0.0.1:8080/camstate");
    if (c.asks_core) { EXPECT_EQ(reqs[1].url, "http://10.0.0.1:5050/getlock"); }
    // Both lock sources carry the 4000 ms lock-read limit.
    for (const auto& r : reqs) EXPECT_EQ(r.limit, Millis(4000));
  }
}

// Answers "/camstate" from a script of lock states (nothing = no answer), then repeats the last.
FakeClient scripted(std::vector<std::optional<bool>> script) {
  // The index lives in a shared_ptr, so every copy of the handler advances one shared count. Past
  // the end, the last entry repeats: a script of {true} answers locked on every read.
  auto index = std::make_shared<std::size_t>(0);
  return FakeClient([script, index](const HttpRequest&) {
    auto s = script[std::min(*index, script.size() - 1)];
    ++*index;
    if (!s) return transport_error();
    return answer(200, *s ? R"({"locked":true})" : R"({"locked":false})");
  });
}

// Three matching reads in a row are needed, with 1 ms pauses. {false,false,true,true,true} stops
// at read 5. A failed read resets the count, so the second script needs 6. Expecting false,
// {true,false,false,false} takes 4.
TEST(WaitSdLocked, SteadyCount) {
  const WaitTiming fast{std::chrono::seconds(5), std::chrono::milliseconds(1), 3};
  struct Case {
    std::vector<std::optional<bool>> script;
    bool expected;
    std::size_t reads;
  } cases[] = {
      {{false, false, true, true, true}, true, 5},
      {{true, true, std::nullopt, true, true, true}, true, 6},
      {{true, false, false, false}, false, 4},
      {{false, false, false}, false, 3},
  };
  for (const auto& c : cases) {
    auto client = scripted(c.script);
    auto r = run_sync(wait_sd_locked(client, "10.0.0.1", c.expected, fast));
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(client.requests().size(), c.reads);
  }
}

TEST(WaitSdLocked, DeadlineMessage) {
  // Long enough for several reads even on a busy machine; the reads themselves take no time.
  const WaitTiming quick{std::chrono::milliseconds(400), std::chrono::milliseconds(10), 3};
  for (bool expected : {true, false}) {
    // A script of only failed reads never matches, so the 400 ms deadline passes. The message
    // names the state opposite to the one expected.
    auto client = scripted({std::nullopt});
    auto r = run_sync(wait_sd_locked(client, "10.0.0.1", expected, quick));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), expected ? "SD card still reports unlocked after reboot"
                                  : "SD card still reports locked after reboot");
    // With 10 ms pauses inside 400 ms, at least three reads take place before the deadline.
    EXPECT_GE(client.requests().size(), 3u);
  }
  // A drone flipping between states never collects three in a row.
  auto flipping = scripted({true, true, false, true, true, false, true, true, false, true, true, false});
  // Every third read in the script is false, and after the script ends its last entry (false)
  // repeats, so the count never reaches three.
  auto r = run_sync(wait_sd_locked(flipping, "10.0.0.1", true, quick));
  EXPECT_FALSE(r.ok());
}

}  // namespace
}  // namespace vuzi::telemetry
