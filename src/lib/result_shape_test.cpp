// The shape checker on its own, and every writer of a record against the shape its command
// declares in the table.
#include "lib/result_shape.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

#include <functional>

#include "discovery/registry.hpp"
#include "install/install.hpp"
#include "lib/commands.hpp"
#include "modules/modules.hpp"
#include "ops/ops.hpp"
#include "settings/drone_settings.hpp"
#include "telemetry/status.hpp"
#include "telemetry_record.hpp"

namespace vuzi::app {
namespace {

namespace json = boost::json;
using namespace shape;

// A small shape used only by the checker cases. It has a nullable seen and an optional note, so
// the test can show that the two are different.
Shape route() { return object({member("address", text()), member("reachable", boolean())}); }
Shape drone() {
  return object({member("hkey", text()), member("routes", list(route())), member("seen", nullable(number())),
                 optional_member("note", text())});
}

// The texts are the exact output. An optional member given null still fails, and a tuple of the
// wrong length names both lengths.
TEST(ResultShape, ChecksEveryKindAndSaysWhere) {
  struct Case {
    const char* name;
    Shape shape;
    const char* value;
    const char* mismatch;  // null: it matches
  } cases[] = {
      {"exact object", drone(), R"({"hkey":"a","routes":[],"seen":3})", nullptr},
      {"optional member given", drone(), R"({"hkey":"a","routes":[],"seen":null,"note":"x"})", nullptr},
      {"missing member", drone(), R"({"hkey":"a","routes":[]})", "at .seen: missing"},
      {"extra member", drone(), R"({"hkey":"a","routes":[],"seen":1,"bssid":"x"})", "at .bssid: not expected here"},
      {"wrong type", drone(), R"({"hkey":7,"routes":[],"seen":1})", "at .hkey: expected a string, got a number"},
      {"null where not allowed", drone(), R"({"hkey":null,"routes":[],"seen":1})",
       "at .hkey: expected a string, got null"},
      {"optional member null", drone(), R"({"hkey":"a","routes":[],"seen":1,"note":null})",
       "at .note: expected a string, got null"},
      {"nullable given another type", drone(), R"({"hkey":"a","routes":[],"seen":"3"})",
       "at .seen: expected a number or null, got a string"},
      {"nested arrays", drone(),
       R"({"hkey":"a","routes":[{"address":"x","reachable":true},{"address":"y","reachable":1}],"seen":1})",
       "at .routes[1].reachable: expected a boolean, got a number"},
      {"list of lists", list(list(number())), "[[1,2],[3,\"4\"]]", "at [1][1]: expected a number, got a string"},
      {"list given an object", list(number()), "{}", "at the top: expected a list, got an object"},
      {"not an object", drone(), "[]", "at the top: expected an object, got a list"},
      {"enum", one_of_texts({"wifi", "ethernet"}), R"("wifi")", nullptr},
      {"enum outside", one_of_texts({"wifi", "ethernet"}), R"("lte")",
       R"(at the top: expected one of "wifi", "ethernet", got a string)"},
      {"tuple", tuple({number(), text()}), R"([1,"a"])", nullptr},
      {"tuple too short", tuple({number(), text()}), "[1]", "at the top: expected a list of 2, got a list of 1"},
      {"map", map(text()), R"({"a":"1","b":"2"})", nullptr},
      {"map value", map(text()), R"({"a":"1","b":2})", "at .b: expected a string, got a number"},
      {"any", object({member("value", any())}), R"({"value":[1,{"x":null}]})", nullptr},
      {"any still needs the member", object({member("value", any())}), "{}", "at .value: missing"},
      {"one of: the closer choice explains",
       one_of({object({member("kind", one_of_texts({"ok"})), member("n", number())}),
               object({member("kind", one_of_texts({"failed"})), member("detail", text())})}),
       R"({"kind":"failed","detail":false})", "at .detail: expected a string, got a boolean"},
      {"one of: the other choice matches",
       one_of({object({member("kind", one_of_texts({"ok"}))}),
               object({member("kind", one_of_texts({"failed"})), member("detail", text())})}),
       R"({"kind":"ok"})", nullptr},
      {"one of: nothing close", one_of({text(), boolean()}), "3",
       "at the top: expected a string or a boolean, got a number"},
      {"number kinds", list(number()), "[1,-1,18446744073709551615,1.5]", nullptr},
  };
  // value_or prints a readable placeholder when a case that should mismatch matches, instead of
  // comparing against nullopt.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = shape_mismatch(c.shape, json::parse(c.value));
    if (c.mismatch)
      EXPECT_EQ(m.value_or("(matches)"), c.mismatch);
    else
      EXPECT_EQ(m, std::nullopt);
  }
}

// The printed order is fixed: "type" first, then the kind's own field, with members in the order
// declared.
TEST(ResultShape, PrintsAsTheCommandListShowsIt) {
  Shape s = object({member("ids", list(text())), optional_member("at", nullable(tuple({number(), number()}))),
                    member("by", map(one_of_texts({"a"})))});
  EXPECT_EQ(json::serialize(shape_json(s)),
            R"({"type":"object","members":[)"
            R"({"key":"ids","shape":{"type":"list","item":{"type":"text"}},"optional":false},)"
            R"({"key":"at","shape":{"type":"one_of","options":[{"type":"tuple","items":[{"type":"number"},)"
            R"({"type":"number"}]},{"type":"null"}]},"optional":true},)"
            R"({"key":"by","shape":{"type":"map","item":{"type":"enum","values":["a"]}},"optional":false}]})");
}

// Looks up a command's declared answer shape by name. An unknown name throws, which gtest reports
// as a failure of the test.
const Shape& result_of(const char* name) {
  const Command* c = find_command(name);
  if (!c) throw std::runtime_error(std::string("no command ") + name);
  return c->result;
}

// Every member of the telemetry record set.
telemetry::CpuJson full_record() {
  // Every number is 12.5, and the text, list and flag members are filled in too.
  auto r = testing::every_number(12.5);
  r.mavlink_live = true;
  r.locked = false;
  r.flight_mode = "LOITER";
  r.build = "Sep 15 2025 12:34:56";
  r.errors = {"GPS lost"};
  r.warnings = {"hot"};
  return r;
}

TEST(DeclaredShapes, EveryRecordWriterMatchesItsCommand) {
  settings::Field field;
  field.label = "Frame rate";
  // This field has variants and a mixed array value. `bare` below is default-constructed.
  field.variants = std::map<std::string, std::string>{{"30", "30 fps"}};
  field.value = json::array{1, "two", nullptr};
  settings::Field bare;
  settings::CopyResult copy;
  copy.results = {{"10.0.0.1", true, ""}, {"10.0.0.2", false, "unreachable"}};
  copy.copied = 1;
  copy.held = {"wifi_ssid"};
  const discovery::DroneSummary summary{std::string(32, 'a'),
                                        {discovery::Route{"10.0.0.1", 7, true, "wlan0", "wifi"},
                                         discovery::Route{"203.0.113.5", 40, false, "", "public"}},
                                        true,
                                        3};
  const auto record = full_record();
  // Builds the read_settings answer by hand from values, schema and a fingerprint, so the whole
  // answer is checked against the command's shape.
  const auto settings_answer = [&](const settings::Field& f) {
    return json::value(json::object{{"values", settings::to_json(settings::SettingsMap{{"fps", "30"}})},
                                    {"schema", settings::to_json(settings::Schema{{"fps", f}})},
                                    {"fingerprint", "abc"}});
  };
  install::ProvisionOutcome provisioned;
  provisioned.kind = install::ProvisionOutcome::Kind::Done;
  provisioned.proof = "p";
  // A copy of the done outcome with a handover added, so both forms of Done are checked.
  install::ProvisionOutcome handed_over = provisioned;
  handed_over.handover = "h";
  install::ProvisionOutcome refused;
  refused.kind = install::ProvisionOutcome::Kind::Failed;
  refused.detail = "no";

  // Each entry is a command name, a case name and a writer, with several entries per command for
  // its different answers. install_progress feeds classify_progress a text for each state, and
  // nullopt for an unreachable drone.
  const std::vector<std::tuple<const char*, const char*, std::function<json::value()>>> writers = {
      {"discover_drone", "a drone", [&] { return discovery::to_json(summary); }},
      {"list_drones", "drones", [&] { return discovery::list_drones_answer({"10.0.0.0/24"}, {summary, summary}); }},
      {"list_drones", "none", [&] { return discovery::list_drones_answer({}, {}); }},
      {"poll_drone", "full record", [&] { return telemetry::status_outcome(&record, true); }},
      {"poll_drone", "empty record", [] { return telemetry::status_outcome(nullptr, std::nullopt); }},
      {"poll_drone", "bare record", [] {
         telemetry::CpuJson r;
         return telemetry::status_outcome(&r, false);
       }},
      {"run_op", "done", [] { return ops::to_json(ops::OpOutcome{ops::OpOutcome::Kind::Done, ""}); }},
      {"run_op", "password", [] { return ops::to_json(ops::OpOutcome{ops::OpOutcome::Kind::NeedsPassword, ""}); }},
      {"run_op", "failed", [] { return ops::to_json(ops::OpOutcome{ops::OpOutcome::Kind::Failed, "x"}); }},
      {"pub_status", "open", [] { return ops::to_json(ops::PubStatus{true, "d.example", 600, 2222}); }},
      {"pub_status", "closed", [] { return ops::to_json(ops::PubStatus{}); }},
      {"probe_modules", "found", [] { return modules::to_json(modules::ProbeAnswer{{"corvel"}, true}); }},
      {"read_settings", "described", [&] { return settings_answer(field); }},
      {"read_settings", "bare field", [&] { return settings_answer(bare); }},
      {"copy_settings", "mixed", [&] { return settings::to_json(copy); }},
      {"install_progress", "unreachable", [] { return install::classify_progress(std::nullopt); }},
      {"install_progress", "idle", [] { return install::classify_progress(""); }},
      {"install_progress", "failed", [] { return install::classify_progress("Install failed: no space"); }},
      {"install_progress", "done", [] { return install::classify_progress("success"); }},
      {"install_progress", "restarting", [] { return install::classify_progress("rebooting"); }},
      {"install_progress", "installing", [] { return install::classify_progress("unzip"); }},
      {"install_progress", "downloading", [] { return install::classify_progress("downloading 42%"); }},
      {"install_progress", "downloading, no figure", [] { return install::classify_progress("download"); }},
      {"install_progress", "other", [] { return install::classify_progress("warming up"); }},
      {"provision_drone", "done", [&] { return install::to_json(provisioned); }},
      {"provision_drone", "handed over", [&] { return install::to_json(handed_over); }},
      {"provision_drone", "failed", [&] { return install::to_json(refused); }},
  };
  // The serialized value goes into the trace, so a failure shows the whole answer.
  for (const auto& [command, name, write] : writers) {
    const json::value v = write();
    SCOPED_TRACE(std::string(command) + ", " + name + ": " + json::serialize(v));
    EXPECT_EQ(shape_mismatch(result_of(command), v), std::nullopt);
  }
}

// through_shape returns a matching answer unchanged. For a mismatch it returns an error that names
// the command and puts the shape_mismatch text in parentheses.
TEST(DeclaredShapes, APlainAnswerGoesOutOnlyInItsShape) {
  const Shape& shape = result_of("app_info");
  auto good = through_shape("app_info", shape, json::parse(R"({"name":"Vuzi","version":"1","platform":"linux"})"));
  ASSERT_TRUE(good.ok()) << good.error();
  EXPECT_EQ(json::serialize(*good), R"({"name":"Vuzi","version":"1","platform":"linux"})");
  auto bad = through_shape("app_info", shape, json::parse(R"({"name":"Vuzi","version":1,"platform":"linux"})"));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "app_info gave an answer of an unexpected form (at .version: expected a string, got a number)");
}

// Shape's default kind is Any, so this loop catches any command whose result was left unset in the
// table.
TEST(DeclaredShapes, EveryCommandDeclaresOne) {
  for (const auto& c : commands()) {
    SCOPED_TRACE(std::string(c.name));
    // A shape left out of the table would be "any" and accept everything.
    EXPECT_NE(c.result.kind, Shape::Kind::Any);
  }
}

}  // namespace
}  // namespace vuzi::app
