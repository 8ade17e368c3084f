// The command table as the page's contract reads it (vuzi-bridge --commands), and how
// the window-only commands behave away from the window.
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

#include <set>

#include "common/runtime.hpp"
#include "test_support.hpp"
#include "lib/app_state.hpp"
#include "lib/commands.hpp"
#include "lib/window_host.hpp"

namespace vuzi::app {
namespace {

namespace json = boost::json;

// Every op name in the order the contract lists them. It appears as the values list of run_op's op
// argument.
constexpr const char* kOps =
    R"(["passwordUnlock","passwordSet","passwordClear","pubOpen","pubClose","sdLock","sdUnlock","reboot","shutdown"])";

// Writes one argument entry as text, with key, type and optional in that order, because the
// comparison below is textual.
std::string arg(const char* key, const char* type, bool optional) {
  return std::string(R"({"key":")") + key + R"(","type":")" + type + R"(","optional":)" +
         (optional ? "true" : "false") + "}";
}

TEST(CommandsContract, ListsEveryCommandInTableOrderWithItsArguments) {
  const std::string address = arg("address", "text", false), addresses = arg("addresses", "text_list", false);
  // Entries follow table order. window_only is true for the window and updater commands and for
  // restart_app.
  struct Entry {
    const char* name;
    bool window_only;
    std::string args;  // the JSON array text
  } expected[] = {
      {"discover_drone", false, "[" + address + "]"},
      {"list_drones", false, "[" + arg("extraCidrs", "text_list", false) + "]"},
      {"poll_drone", false, "[" + addresses + "]"},
      {"sd_locked", false, "[" + address + "]"},
      {"wait_sd_locked", false, "[" + address + "," + arg("expected", "boolean", false) + "]"},
      {"run_op", false,
       "[" + address + R"(,{"key":"op","type":"op_name","optional":false,"values":)" + kOps + "}," +
           arg("arg", "text", true) + "," + arg("ttlMin", "u32", true) + "]"},
      {"pub_status", false, "[" + address + "]"},
      {"probe_modules", false, "[" + addresses + "]"},
      {"open_module", false, "[" + address + "," + arg("port", "port", false) + "]"},
      {"read_settings", false, "[" + address + "]"},
      {"read_setting_values", false, "[" + address + "]"},
      {"write_settings", false, "[" + address + "," + arg("values", "text_object", false) + "]"},
      {"copy_settings", false, "[" + arg("from", "text", false) + "," + arg("to", "text_list", false) + "]"},
      {"install_devices", false, "[" + address + "]"},
      {"install_default_device", false, "[" + address + "]"},
      {"install_start", false, "[" + address + "," + arg("device", "text", false) + "]"},
      {"install_progress", false, "[" + address + "]"},
      {"provision_drone", false,
       "[" + address + "," + arg("credential", "text", false) + "," + arg("nonce", "text", false) + "," +
           arg("password", "text", true) + "]"},
      {"open_flight_records", false, "[" + arg("clientId", "text", false) + "]"},
      {"open_portal_link", false, "[" + arg("url", "text", false) + "]"},
      {"app_info", false, "[]"},
      {"restart_app", true, "[]"},
      {"offline_areas", false, "[]"},
      {"offline_begin", false,
       "[" + arg("name", "text", false) + "," + arg("bounds", "text_list", false) + "," + arg("minZoom", "u32", false) +
           "," + arg("maxZoom", "u32", false) + "," + arg("imageryMaxZoom", "u32", false) + "," +
           arg("planned", "u32", false) + "]"},
      {"offline_put", false, "[" + arg("id", "text", false) + "," + arg("items", "text_object", false) + "]"},
      {"offline_missing", false, "[" + arg("id", "text", false) + "," + arg("keys", "text_list", false) + "]"},
      {"offline_finish", false, "[" + arg("id", "text", false) + "]"},
      {"offline_cancel", false, "[" + arg("id", "text", false) + "]"},
      {"offline_rename", false, "[" + arg("id", "text", false) + "," + arg("name", "text", false) + "]"},
      {"offline_delete", false, "[" + arg("id", "text", false) + "]"},
      {"window_minimize", true, "[]"},
      {"window_toggle_maximize", true, "[]"},
      {"window_close", true, "[]"},
      {"window_start_drag", true, "[]"},
      {"updater_check", true, "[]"},
      {"updater_download", true, "[]"},
      {"updater_install", true, "[]"},
  };
  // Assembles the expected document with commands in the array's order; a comma goes before every
  // entry but the first.
  std::string want = R"({"commands":[)";
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    if (i) want += ",";
    want += std::string(R"({"name":")") + expected[i].name + R"(","window_only":)" +
            (expected[i].window_only ? "true" : "false") + R"(,"args":)" + expected[i].args + "}";
  }
  want += "]}";
  // Compared as text: member order is part of the contract. The result shapes are checked
  // below and against the page's by the contract test.
  json::value listed = commands_contract();
  // Each listed command must carry exactly one result member. It is removed so the text comparison
  // covers names, flags and arguments only.
  for (auto& c : listed.at("commands").as_array()) EXPECT_EQ(c.as_object().erase("result"), 1u) << c;
  // Parsing and reserializing the expected text gives it the same formatting as the listing, so
  // only content and member order can differ.
  EXPECT_EQ(json::serialize(listed), json::serialize(json::parse(want)));
}

TEST(CommandsContract, ListsEveryCommandsResultShape) {
  const json::value contract = commands_contract();
  for (const auto& c : contract.at("commands").as_array()) {
    // Each listed name must resolve through find_command, and its listed result must equal
    // shape_json of that command's result.
    const Command* command = find_command(std::string(c.at("name").as_string()));
    ASSERT_NE(command, nullptr) << c;
    EXPECT_EQ(c.at("result"), shape_json(command->result)) << c;
  }
  // Returns the serialized result of the named command, or an empty string if no command has that
  // name, which fails the checks below.
  auto result_of = [&](std::string_view name) {
    for (const auto& c : contract.at("commands").as_array())
      if (c.at("name").as_string() == name) return json::serialize(c.at("result"));
    return std::string();
  };
  // An optional bool is listed as one_of boolean or null, a string list as a list of text, and a
  // command with no value as null.
  EXPECT_EQ(result_of("sd_locked"), R"({"type":"one_of","options":[{"type":"boolean"},{"type":"null"}]})");
  EXPECT_EQ(result_of("install_devices"), R"({"type":"list","item":{"type":"text"}})");
  EXPECT_EQ(result_of("window_close"), R"({"type":"null"})");
}

TEST(CommandsContract, EveryArgumentTypeIsOneThePageKnows) {
  // These are the argument types the page can read. A codec type missing from this set makes the
  // test fail.
  const std::set<std::string> known = {"text", "text_list", "boolean", "text_object", "port", "op_name", "u32"};
  std::set<std::string> names;
  const json::value contract = commands_contract();
  for (const auto& c : contract.at("commands").as_array()) {
    // insert's second member is false for a repeated name, so every command name must be unique.
    EXPECT_TRUE(names.insert(std::string(c.at("name").as_string())).second) << c;
    for (const auto& a : c.at("args").as_array()) EXPECT_TRUE(known.count(std::string(a.at("type").as_string()))) << a;
  }
}

class AwayFromTheWindow : public ::testing::Test {
 protected:
  Runtime runtime{1};
  vuzi::testing::FakeClient client{[](const device::HttpRequest&) { return vuzi::testing::transport_error(); }};
  // The state has no data folder, and the window commands are called with no window at all.
  AppState state{runtime, client, std::nullopt, nullptr};
};

TEST_F(AwayFromTheWindow, WindowCommandsAreRefused) {
  for (const char* name : {"window_minimize", "window_toggle_maximize", "window_close", "window_start_drag",
                           "updater_check", "updater_download", "updater_install"}) {
    // Each command is called through the plain command path with an empty object, and must be
    // refused with its own name in the message.
    auto r = vuzi::testing::run_sync(call_command(state, name, json::object()));
    ASSERT_FALSE(r.ok()) << name;
    EXPECT_EQ(r.error(), std::string(name) + " is available only in the desktop window");
  }
  // restart_app is window-only too, but it refuses with its own message.
  auto restart = vuzi::testing::run_sync(call_command(state, "restart_app", json::object()));
  ASSERT_FALSE(restart.ok());
  EXPECT_EQ(restart.error(), "restarting is not available here");
}

// Records what the window was asked to do.
struct RecordingWindow final : WindowHost {
  std::vector<std::string> calls;
  void minimize() override { calls.push_back("minimize"); }
  void toggle_maximize() override { calls.push_back("toggle_maximize"); }
  void close() override { calls.push_back("close"); }
  void start_drag() override { calls.push_back("start_drag"); }
  // Answers null at once.
  void check_update(Reply done) override {
    calls.push_back("check");
    done(json::value(nullptr));
  }
  // Sends one progress event before answering, so the test can see events reach the sink.
  void download_update(EventSink events, Reply done) override {
    calls.push_back("download");
    events(json::object{{"event", "Finished"}});
    done(json::value(nullptr));
  }
  void install_update(Reply done) override {
    calls.push_back("install");
    // Fails, so the test sees a window's error reach the page as an error result.
    done(fail("no update has been downloaded"));
  }
};

TEST_F(AwayFromTheWindow, TheWindowRunsItsOwnCommandsThroughTheTable) {
  RecordingWindow window;
  std::vector<std::string> answers;
  std::vector<json::value> events;
  // Runs one command through the table inside the window. The reply lambda also appends to calls,
  // so window actions and answers share one ordered log.
  auto run = [&](const char* name, json::value args = json::object()) {
    invoke_in_window(
        state, window, name, std::move(args),
        [&, name](CommandResult r) {
          window.calls.push_back(std::string("answered ") + name);
          answers.push_back(r ? json::serialize(*r) : "error: " + r.error());
        },
        [&](json::value e) { events.push_back(std::move(e)); });
  };
  run("window_minimize");
  run("window_toggle_maximize");
  run("window_start_drag");
  run("window_close");
  run("updater_check");
  run("updater_download");
  run("updater_install");
  // An array instead of an object is refused before the window is touched, so only an answer is
  // logged.
  run("window_minimize", json::array{1});
  // Each window action sits next to its command's answer, and the refused minimize at the end adds
  // only an answer.
  EXPECT_EQ(window.calls, (std::vector<std::string>{
                              "minimize", "answered window_minimize", "toggle_maximize",
                              "answered window_toggle_maximize", "start_drag", "answered window_start_drag",
                              // the answer goes out before the window closes
                              "answered window_close", "close", "check", "answered updater_check", "download",
                              "answered updater_download", "install", "answered updater_install",
                              "answered window_minimize"}));
  EXPECT_EQ(answers.back(),
            "error: invalid arguments for command `window_minimize`: expected an object of named arguments");
  // Index 6 is updater_install, the seventh call, and its failure text comes from the window
  // unchanged.
  EXPECT_EQ(answers.at(6), "error: no update has been downloaded");
  // Only updater_download emitted an event, so exactly one reached the sink.
  ASSERT_EQ(events.size(), 1u);
}

}  // namespace
}  // namespace vuzi::app
