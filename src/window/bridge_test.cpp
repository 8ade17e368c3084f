/*
 * Tests the page bridge from both ends: parse_call's reading of the page's messages, the reply and
 * event scripts sent back, and the injected bridge script run with those scripts in Node. The
 * round trip checks that calls are posted with increasing ids, that events reach the call's
 * callback before it settles, and that failures reject with the program's message.
 */
#include "window/bridge.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>
#include <filesystem>
#include <fstream>

namespace vuzi::shell {
namespace {
namespace json = boost::json;

// A call needs a numeric id; a non-string cmd still parses with an empty cmd, a missing args
// becomes JSON null, and a string id, a bare string or non-JSON text is refused.
TEST(BridgeCall, Parse) {
  struct Case {
    const char* message;
    bool ok;
    double id;
    const char* cmd;
    const char* args;
  } cases[] = {
      {R"({"id":7,"cmd":"app_info","args":{}})", true, 7, "app_info", "{}"},
      {R"({"id":8,"cmd":"list_drones","args":{"extraCidrs":["10.0.0.0/24"]}})", true, 8, "list_drones",
       R"({"extraCidrs":["10.0.0.0/24"]})"},
      {R"({"id":9,"cmd":"app_info"})", true, 9, "app_info", "null"},
      {R"({"id":10,"cmd":5,"args":{}})", true, 10, "", "{}"},  // answered as an unknown command
      {R"({"cmd":"app_info","args":{}})", false, 0, "", ""},
      {R"({"id":"7","cmd":"app_info"})", false, 0, "", ""},
      {R"("app_info")", false, 0, "", ""},
      {"not json", false, 0, "", ""},
  };
  // ASSERT stops at the first case whose ok differs; the id, cmd and args are compared only for
  // cases that parse.
  for (const auto& c : cases) {
    auto r = parse_call(c.message);
    ASSERT_EQ(r.ok(), c.ok) << c.message;
    if (!c.ok) continue;
    EXPECT_EQ(r->id, c.id);
    EXPECT_EQ(r->cmd, c.cmd);
    // Args are compared as serialized text, so key order and spacing of the expected JSON matter.
    EXPECT_EQ(json::serialize(r->args), c.args);
  }
}

// Each script guards on the page function existing, so running it before the bridge is installed
// does nothing; replies pass the id, a success flag and the payload or the error as a JSON string.
TEST(BridgeReply, Scripts) {
  EXPECT_EQ(reply_script(3, Result<json::value>(json::value{{"a", 1}})),
            R"(window.__VUZI_SETTLE__&&window.__VUZI_SETTLE__(3,true,{"a":1});)");
  EXPECT_EQ(reply_script(4, Result<json::value>(fail("unknown command: x"))),
            R"(window.__VUZI_SETTLE__&&window.__VUZI_SETTLE__(4,false,"unknown command: x");)");
  EXPECT_EQ(event_script(5, json::value{{"event", "Finished"}}),
            R"(window.__VUZI_EVENT__&&window.__VUZI_EVENT__(5,{"event":"Finished"});)");
  // Line separators are escaped; other text passes unchanged.
  EXPECT_EQ(reply_script(6, Result<json::value>(fail("дрон \xE2\x80\xA8 </script>"))),
            "window.__VUZI_SETTLE__&&window.__VUZI_SETTLE__(6,false,\"дрон \\u2028 </script>\");");
}

// The injected script and the reply scripts together, run by Node with a stand-in for
// WebKit's message handler: every call settles with what the program answered.
TEST(BridgeScript, RoundTripInAJavaScriptEngine) {
  // Without node on the PATH the test is skipped rather than failed.
  if (!g_find_program_in_path("node")) GTEST_SKIP() << "node not installed";
  // The event for id 2 comes before its reply so the callback sees it while the call is still
  // pending; the reply for id 99 matches no call, and the expected output shows it leaves the
  // other results unchanged.
  const std::string replies = reply_script(1, Result<json::value>(json::value{{"name", "NORVALE Vuzi"}})) +
                              event_script(2, json::value{{"event", "Started"}}) +
                              reply_script(2, Result<json::value>(json::value(nullptr))) +
                              reply_script(3, Result<json::value>(fail("дрон недоступний: «10.0.0.1» \xE2\x80\xA8 ✓"))) +
                              reply_script(99, Result<json::value>(json::value(1)));
  // window is aliased to globalThis, and each posted message is deep-copied through JSON so later
  // changes by the bridge do not alter what was recorded.
  const std::string program = std::string(R"(
    const posted = [];
    globalThis.window = globalThis;
    window.webkit = { messageHandlers: { vuzi: { postMessage: (m) => posted.push(JSON.parse(JSON.stringify(m))) } } };
  )") + kBridgeScript + R"(
    const events = [];
    const results = [];
    const a = window.__VUZI__.invoke('app_info', {}).then((v) => results.push(['ok', v]));
    const b = window.__VUZI__.invoke('updater_download', undefined, (e) => events.push(e)).then((v) => results.push(['ok', v]));
    const c = window.__VUZI__.invoke('nope', {x: 1}).catch((m) => results.push(['err', m]));
  )" + replies + R"(
    Promise.all([a, b, c]).then(() => {
      console.log(JSON.stringify({ posted, events, results, desktop: window.__VUZI__.desktop }));
    });
  )";
  // g_mkdtemp rewrites the XXXXXX in place, so the template must be a writable array.
  char tmpl[] = "/tmp/vuzi-bridge-XXXXXX";
  std::filesystem::path dir = g_mkdtemp(tmpl);
  std::ofstream(dir / "t.js") << program;
  gchar* out = nullptr;
  gint status = 0;
  const std::string file = (dir / "t.js").string();
  gchar* argv[] = {const_cast<gchar*>("node"), const_cast<gchar*>(file.c_str()), nullptr};
  // Only stdout is captured; the exit status is collected but not checked.
  ASSERT_TRUE(g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, nullptr, &status, nullptr));
  // The directory is removed before the output is compared, so a failing comparison still cleans
  // up.
  std::filesystem::remove_all(dir);
  std::string got = out ? out : "";
  g_free(out);
  // The expected output shows that undefined args are posted as {}, the void reply settles as
  // null, and U+2028 arrives as the raw character again; the trailing newline comes from
  // console.log.
  EXPECT_EQ(got,
            R"({"posted":[{"id":1,"cmd":"app_info","args":{}},{"id":2,"cmd":"updater_download","args":{}},)"
            R"({"id":3,"cmd":"nope","args":{"x":1}}],"events":[{"event":"Started"}],)"
            R"("results":[["ok",{"name":"NORVALE Vuzi"}],["ok",null],["err","дрон недоступний: «10.0.0.1» )"
            "\xE2\x80\xA8"
            R"( ✓"]],"desktop":true})"
            "\n");
}

}  // namespace
}  // namespace vuzi::shell
