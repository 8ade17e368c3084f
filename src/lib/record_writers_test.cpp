// Every record writer gives JSON, whatever its values: no bare Infinity or NaN (which
// Boost.JSON writes for a double that is not finite), nothing else a JSON reader refuses.
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "common/runtime.hpp"
#include "common/strict_json.hpp"
#include "telemetry_record.hpp"
#include "test_support.hpp"
#include "discovery/registry.hpp"
#include "install/install.hpp"
#include "lib/app_state.hpp"
#include "lib/commands.hpp"
#include "modules/modules.hpp"
#include "ops/ops.hpp"
#include "settings/drone_settings.hpp"
#include "telemetry/status.hpp"

namespace vuzi::app {
namespace {

namespace json = boost::json;

// The two constants feed every writer +inf, −inf (written as -kInf) and a quiet NaN, both at the
// top level and nested.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Every number member of the telemetry record set to `v`, with texts a JSON writer must escape.
telemetry::CpuJson every_number(double v) {
  // Starts from a record whose numbers all equal v, then replaces the build text and the errors.
  // The errors are DEL, a lone quote and a lone backslash.
  auto r = testing::every_number(v);
  r.build = "Sep 15 2025 12:34:56 [\"q\"\u2028\x01]";
  r.errors = {"\x7f", "\"", "\\"};
  return r;
}

TEST(RecordWriters, NeverWriteAnythingButJson) {
  // A quote, a backslash, U+0001, a newline and the UTF-8 bytes of U+2028. The same text is reused
  // in labels, ids, addresses and errors across the writers below.
  const auto odd_text = std::string("a\"b\\c\x01\n\xE2\x80\xA8");
  settings::Field field;
  field.label = odd_text;
  // The non-finite values appear directly in the array and also inside an object inside it, so a
  // writer must handle them at any depth.
  field.value = json::array{kInf, -kInf, kNaN, json::object{{"deep", json::array{kInf}}}, 1.5};
  settings::CopyResult copy;
  copy.results = {{"10.0.0.1", false, odd_text}};
  copy.copied = 3;
  copy.held = {odd_text};
  // The hkey is 32 'a' characters, and the one route carries odd_text in its text fields.
  discovery::DroneSummary drone{std::string(32, 'a'), {discovery::Route{odd_text, 7, true, odd_text, "wifi"}}, true, 3};

  // Each entry names a case and builds a json::value. The lambdas that capture by reference are
  // called in the loop below, while field, copy and drone are still alive. The public access case
  // passes the largest uint64 (~0ull) and 65535.
  const std::vector<std::pair<const char*, std::function<json::value()>>> writers = {
      {"status +inf", [] { auto r = every_number(kInf); return telemetry::status_outcome(&r, true); }},
      {"status -inf", [] { auto r = every_number(-kInf); return telemetry::status_outcome(&r, false); }},
      {"status nan", [] { auto r = every_number(kNaN); return telemetry::status_outcome(&r, std::nullopt); }},
      {"status empty", [] { return telemetry::status_outcome(nullptr, std::nullopt); }},
      {"op outcome", [&] { return ops::to_json(ops::OpOutcome{ops::OpOutcome::Kind::Failed, odd_text}); }},
      {"public access", [&] { return ops::to_json(ops::PubStatus{true, odd_text, ~0ull, 65535}); }},
      {"modules", [] { return modules::to_json(modules::ProbeAnswer{{"corvel", "wendra"}, true}); }},
      {"settings values", [&] { return settings::to_json(settings::SettingsMap{{odd_text, odd_text}}); }},
      {"settings field", [&] { return settings::to_json(field); }},
      {"settings schema", [&] { return settings::to_json(settings::Schema{{odd_text, field}}); }},
      {"copy result", [&] { return settings::to_json(copy); }},
      {"install progress", [&] { return install::classify_progress(odd_text + " failed"); }},
      {"install line", [&] { return install::classify_progress(odd_text); }},
      {"drone summary", [&] { return discovery::to_json(drone); }},
      {"list_drones", [&] { return discovery::list_drones_answer({odd_text}, {drone}); }},
      {"command table", [] { return commands_contract(); }},
  };
  // Each value is serialized and read back with parse_json_checked. The case fails if the text
  // does not parse, or if it contains Infinity or NaN anywhere. SCOPED_TRACE names the case in any
  // failure.
  for (const auto& [name, write] : writers) {
    SCOPED_TRACE(name);
    const std::string text = json::serialize(write());
    auto back = parse_json_checked(text, 0);
    EXPECT_TRUE(back.ok()) << back.error() << ": " << text;
    EXPECT_EQ(text.find("Infinity"), std::string::npos) << text;
    EXPECT_EQ(text.find("NaN"), std::string::npos) << text;
  }
}

TEST(RecordWriters, ANumberTooLargeForADoubleNeverReachesAnAnswer) {
  // A drone that answers 1e400: the reader refuses the record, so the address counts as
  // silent, and the answer stays JSON.
  Runtime runtime{1};
  // The fake answers by URL suffix. The /cpujson request gets a number beyond double range; every
  // other URL gets a small manage object.
  vuzi::testing::FakeClient client([](const device::HttpRequest& r) {
    if (r.url.ends_with("/cpujson")) return vuzi::testing::answer(200, R"({"cpu_temp":1e400,"yaw":1})");
    return vuzi::testing::answer(200, R"({"manage":{"hash":"x"}})");
  });
  // The state gets the one-thread runtime and the fake client, with its last two arguments left
  // empty.
  AppState state{runtime, client, std::nullopt, nullptr};
  // run_sync drives the call_command coroutine to completion here: poll_drone over a single
  // address.
  auto r = vuzi::testing::run_sync(call_command(state, "poll_drone", json::parse(R"({"addresses":["10.0.0.1"]})")));
  ASSERT_TRUE(r.ok()) << r.error();
  // The whole answer is exactly the unreachable kind, with no part of the refused record in it.
  EXPECT_EQ(json::serialize(*r), R"({"kind":"unreachable"})");
}

}  // namespace
}  // namespace vuzi::app
