// The saved-area commands end to end through the command table, as the page calls them.
#include <stdlib.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <filesystem>
#include <gtest/gtest.h>

#include "common/runtime.hpp"
#include "lib/app_state.hpp"
#include "lib/commands.hpp"
#include "lib/offline_archive.hpp"
#include "test_support.hpp"

namespace vuzi::app {
namespace {

namespace json = boost::json;
namespace fs = std::filesystem;

// Makes a fresh, uniquely named folder under /tmp for each test. mkdtemp replaces the X's in
// place, which is why the template is a writable array.
fs::path temp_folder() {
  char tmpl[] = "/tmp/vuzi-offline-cmd-XXXXXX";
  return mkdtemp(tmpl);
}

// Each test gets its own data folder and runtime, and an AppState built on them. The folder is
// removed when the fixture is destroyed.
class OfflineCommands : public ::testing::Test {
 protected:
  // remove_all with an error_code does not throw, so a failed cleanup cannot escape the
  // destructor.
  ~OfflineCommands() override {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  // Parses the argument text, sends it through the command table by name, and blocks until the
  // result arrives.
  CommandResult call(const char* name, const char* args) {
    return vuzi::testing::run_sync(call_command(state, name, json::parse(args)));
  }
  // Made before the state that is handed it.
  fs::path folder = temp_folder();
  Runtime runtime{2};
  // Any device request would fail with a transport error. Only the data folder matters for these
  // commands.
  vuzi::testing::FakeClient client{[](const device::HttpRequest&) { return vuzi::testing::transport_error(); }};
  AppState state{runtime, client, folder, nullptr};
};

TEST_F(OfflineCommands, SaveListServeAndDelete) {
  // The name is padded with spaces, which begin trims. The four bounds are sent as texts, and the
  // zoom range is 0 to 1.
  auto id = call("offline_begin",
                 R"({"name":" Podil ","bounds":["30.5","50.45","30.53","50.47"],"minZoom":0,"maxZoom":1,"imageryMaxZoom":1,"planned":2})");
  ASSERT_TRUE(id.ok()) << id.error();
  const std::string area(id->as_string());
  // Two items are put: a tile under t/0/0/0 whose base64 AAE= holds the bytes 0 and 1, and a style
  // entry. Both count toward the stored total.
  auto put = call("offline_put", (R"({"id":")" + area + R"(","items":{"t/0/0/0":"AAE=","r//styles/positron":"e30="}})").c_str());
  ASSERT_TRUE(put.ok()) << put.error();
  auto missing = call("offline_missing", (R"({"id":")" + area + R"(","keys":["t/0/0/0","t/1/1/0"]})").c_str());
  ASSERT_TRUE(missing.ok());
  // Of the two keys asked about, only the one never put comes back.
  EXPECT_EQ(json::serialize(*missing), R"(["t/1/1/0"])");

  // Not finished: listed apart.
  auto list = call("offline_areas", "{}");
  ASSERT_TRUE(list.ok());
  EXPECT_EQ(list->at("areas").as_array().size(), 0u);
  EXPECT_EQ(list->at("unfinished").as_array().size(), 1u);

  auto done = call("offline_finish", (R"({"id":")" + area + R"("})").c_str());
  ASSERT_TRUE(done.ok()) << done.error();
  // Finishing reports the trimmed name and a stored count of 2, one for each item put above.
  EXPECT_EQ(done->at("name").as_string(), "Podil");
  EXPECT_EQ(done->at("stored").to_number<std::int64_t>(), 2);
  list = call("offline_areas", "{}");
  ASSERT_EQ(list->at("areas").as_array().size(), 1u);

  // The tile is read back by the area id followed by the item key, and must give status 200 with
  // the exact bytes put.
  auto served = offline::serve(offline::maps_folder(folder), area + "/t/0/0/0");
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.body, std::string("\0\1", 2));

  ASSERT_TRUE(call("offline_delete", (R"({"id":")" + area + R"("})").c_str()).ok());
  // After deletion, the finished area's path no longer exists in the maps folder.
  EXPECT_FALSE(fs::exists(offline::complete_path(offline::maps_folder(folder), area)));
}

// Every case must be refused. They cover an empty name, three bounds, west above east, north
// beyond 90, a bound with trailing text, and min zoom above max. They also cover a put to an id
// never begun, an id made of parent-folder steps, and finishing, renaming or deleting an unknown
// area.
TEST_F(OfflineCommands, RefusalsAreMessages) {
  struct Case {
    const char* command;
    const char* args;
  } cases[] = {
      {"offline_begin", R"({"name":"","bounds":["0","0","1","1"],"minZoom":0,"maxZoom":1,"imageryMaxZoom":1,"planned":1})"},
      {"offline_begin", R"({"name":"x","bounds":["0","0","1"],"minZoom":0,"maxZoom":1,"imageryMaxZoom":1,"planned":1})"},
      {"offline_begin", R"({"name":"x","bounds":["1","0","0","1"],"minZoom":0,"maxZoom":1,"imageryMaxZoom":1,"planned":1})"},
      {"offline_begin", R"({"name":"x","bounds":["0","0","1","91"],"minZoom":0,"maxZoom":1,"imageryMaxZoom":1,"planned":1})"},
      {"offline_begin", R"({"name":"x","bounds":["0","0","1","1e"],"minZoom":0,"maxZoom":1,"imageryMaxZoom":1,"planned":1})"},
      {"offline_begin", R"({"name":"x","bounds":["0","0","1","1"],"minZoom":3,"maxZoom":1,"imageryMaxZoom":1,"planned":1})"},
      {"offline_put", R"({"id":"0123456789abcdef","items":{"t/0/0/0":"AA=="}})"},
      {"offline_put", R"({"id":"../../etc","items":{}})"},
      {"offline_finish", R"({"id":"0123456789abcdef"})"},
      {"offline_rename", R"({"id":"0123456789abcdef","name":"x"})"},
      {"offline_delete", R"({"id":"0123456789abcdef"})"},
  };
  for (const auto& c : cases) {
    auto r = call(c.command, c.args);
    EXPECT_FALSE(r.ok()) << c.command << " " << c.args;
  }
  // Nothing was created by any of them.
  auto list = call("offline_areas", "{}");
  // Neither list gains an entry, so no refused begin or put left an area behind.
  EXPECT_EQ(list->at("areas").as_array().size() + list->at("unfinished").as_array().size(), 0u);
}

}  // namespace
}  // namespace vuzi::app
