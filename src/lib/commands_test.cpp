/*
 * Checks the command table and its dispatch: the set of task commands, the exact messages
 * check_args gives for a table of good and bad arguments, and how call_command handles unknown,
 * window-marked and plain commands. The CallCommand fixture gives each test a two-thread runtime
 * and a fake client whose every request fails at transport level. So only commands that never
 * reach a drone can succeed there. The last test swaps in a slow fake client to show that invoke
 * runs calls at the same time.
 */
#include "lib/commands.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

#include "common/runtime.hpp"
#include "test_support.hpp"
#include "lib/app_state.hpp"

namespace vuzi::app {
namespace {

namespace json = boost::json;

TEST(CommandTable, HasEveryCommandOnce) {
  // Only the task commands are listed. The seven window commands have no run and are absent from
  // command_table(), while restart_app, which does have a run, is included.
  const char* names[] = {"discover_drone", "list_drones", "poll_drone", "sd_locked", "wait_sd_locked", "run_op",
                         "pub_status", "probe_modules", "open_module", "read_settings", "read_setting_values",
                         "write_settings", "copy_settings", "install_devices", "install_default_device",
                         "install_start", "install_progress", "provision_drone", "open_flight_records", "open_portal_link",
                         "app_info", "restart_app", "offline_areas", "offline_begin", "offline_put",
                         "offline_missing", "offline_finish", "offline_cancel", "offline_rename", "offline_delete"};
  // The count and the per-name lookup together show that every listed name is present and that no
  // extra task command exists.
  EXPECT_EQ(command_table().size(), std::size(names));
  for (auto n : names) EXPECT_NE(find_command(n), nullptr) << n;
  // Lookup is case-sensitive.
  EXPECT_EQ(find_command("List_drones"), nullptr);
}

TEST(CheckArgs, Table) {
  struct Case {
    const char* command;
    const char* args;
    const char* message;  // nullptr: accepted
  } cases[] = {
      {"list_drones", R"({"extraCidrs":[]})", nullptr},
      {"list_drones", R"({})", "invalid argument `extraCidrs` for command `list_drones`: missing required key"},
      {"list_drones", R"({"extraCidrs":["10.0.0.0/24",5]})",
       "invalid argument `extraCidrs` for command `list_drones`: expected a list of strings"},
      {"discover_drone", R"({"address":42})",
       "invalid argument `address` for command `discover_drone`: expected a string"},
      {"discover_drone", R"({"address":"x","extra":1})", nullptr},
      {"provision_drone", R"({"address":"x","credential":"c","nonce":"n"})", nullptr},
      {"provision_drone", R"({"address":"x","credential":"c","nonce":"n","password":null})", nullptr},
      {"provision_drone", R"({"address":"x","nonce":"n"})",
       "invalid argument `credential` for command `provision_drone`: missing required key"},
      {"wait_sd_locked", R"({"address":"x","expected":"true"})",
       "invalid argument `expected` for command `wait_sd_locked`: expected true or false"},
      {"run_op", R"({"address":"x","op":"reboot"})", nullptr},
      {"run_op", R"({"address":"x","op":"pubOpen","arg":null,"ttlMin":null})", nullptr},
      {"run_op", R"({"address":"x","op":"pubOpen","ttlMin":4294967295})", nullptr},
      {"run_op", R"({"address":"x","op":"pubOpen","ttlMin":4294967296})",
       "invalid argument `ttlMin` for command `run_op`: expected a whole number from 0 to 4294967295, or null"},
      {"run_op", R"({"address":"x","op":"pubOpen","ttlMin":1.5})",
       "invalid argument `ttlMin` for command `run_op`: expected a whole number from 0 to 4294967295, or null"},
      {"run_op", R"({"address":"x","op":"format"})",
       "invalid argument `op` for command `run_op`: unknown operation \"format\", expected one of passwordUnlock, "
       "passwordSet, passwordClear, pubOpen, pubClose, sdLock, sdUnlock, reboot, shutdown"},
      {"run_op", R"({"address":"x","op":"Reboot"})",
       "invalid argument `op` for command `run_op`: unknown operation \"Reboot\", expected one of passwordUnlock, "
       "passwordSet, passwordClear, pubOpen, pubClose, sdLock, sdUnlock, reboot, shutdown"},
      {"run_op", R"({"address":"x","op":"reboot","arg":7})",
       "invalid argument `arg` for command `run_op`: expected a string or null"},
      {"open_module", R"({"address":"x","port":8080})", nullptr},
      {"open_module", R"({"address":"x","port":70000})",
       "invalid argument `port` for command `open_module`: expected a whole number from 0 to 65535"},
      {"open_module", R"({"address":"x","port":"8080"})",
       "invalid argument `port` for command `open_module`: expected a whole number from 0 to 65535"},
      {"write_settings", R"({"address":"x","values":{"a":"1","b":"2"}})", nullptr},
      {"write_settings", R"({"address":"x","values":{"a":1}})",
       "invalid argument `values` for command `write_settings`: expected an object whose values are all strings"},
      {"copy_settings", R"({"from":"x"})", "invalid argument `to` for command `copy_settings`: missing required key"},
      {"app_info", R"(null)", nullptr},
      {"app_info", R"([])", "invalid arguments for command `app_info`: expected an object of named arguments"},
  };
  // Each case parses its argument text and compares the whole message. Any change to expectation()
  // or to the message prefixes therefore shows up here.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args);
    const Command* cmd = find_command(c.command);
    ASSERT_NE(cmd, nullptr);
    auto r = check_args(*cmd, json::parse(c.args));
    if (c.message) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), c.message);
    } else {
      EXPECT_TRUE(r.ok()) << r.error();
    }
  }
}

class CallCommand : public ::testing::Test {
 protected:
  // Two threads, so the separate strands invoke creates can run at the same time.
  Runtime runtime{2};
  // Every request fails at transport level, so handlers that contact a drone cannot succeed in
  // these tests.
  vuzi::testing::FakeClient client{[](const device::HttpRequest&) { return vuzi::testing::transport_error(); }};
  AppState state{runtime, client, std::nullopt, nullptr};
};

TEST_F(CallCommand, UnknownCommandIsRefused) {
  // An unknown name is refused before any argument check, with the name echoed in the message.
  auto r = vuzi::testing::run_sync(call_command(state, "format_disk", json::object()));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "unknown command: format_disk");
}

TEST_F(CallCommand, AppInfoMembersInOrder) {
  // nullptr arguments are treated as an empty object. Serialising the answer checks member order
  // as well as values.
  auto r = vuzi::testing::run_sync(call_command(state, "app_info", nullptr));
  ASSERT_TRUE(r.ok());
  // The platform is the one the program was built for: "linux" or "windows".
  EXPECT_EQ(json::serialize(*r),
            std::string(R"({"name":"NORVALE Vuzi","version":"0.1.38","platform":")") + VUZI_PLATFORM + R"("})");
}

TEST_F(CallCommand, RestartWithoutWindowIsRefused) {
  // restart_app has a run, so call_command does not refuse it for being window-only; the refusal
  // must come from its handler.
  auto r = vuzi::testing::run_sync(call_command(state, "restart_app", json::object()));
  EXPECT_FALSE(r.ok());
}

TEST_F(CallCommand, InvokeRunsSeveralAtOnce) {
  // Three identity lookups that each wait 300 ms finish together, not one after another.
  vuzi::testing::FakeClient slow([](const device::HttpRequest&) {
    // Every identity request answers 200 after a 300 ms delay.
    return vuzi::testing::answer(200, "00112233445566778899aabbccddeeff", device::Millis(300));
  });
  AppState s{runtime, slow, std::nullopt, nullptr};
  std::mutex mu;
  std::condition_variable cv;
  int done = 0;
  auto start = std::chrono::steady_clock::now();
  // Three calls started back to back; each one gets a strand of its own.
  for (int i = 0; i < 3; ++i)
    invoke(s, "discover_drone", json::parse(R"({"address":"10.0.0.1"})"), [&](CommandResult r) {
      // The callbacks run on runtime threads, hence the mutex around the counter.
      EXPECT_TRUE(r.ok());
      std::lock_guard l(mu);
      ++done;
      cv.notify_all();
    });
  std::unique_lock l(mu);
  // Waits up to five seconds for all three callbacks.
  ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(5), [&] { return done == 3; }));
  // Run one after another, three 300 ms lookups would take 900 ms, so finishing under 850 ms shows
  // they overlapped.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(850));
}

}  // namespace
}  // namespace vuzi::app
