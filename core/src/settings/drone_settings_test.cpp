/*
 * Tests the settings reads, the write and the copy against a Drones table that maps request keys
 * to fixed replies. Each test builds a FakeClient from that table and reads back the requests it
 * recorded, so the checks cover both results and the URLs, methods and bodies sent. The cases pin
 * camera folding, failure precedence between parallel reads, the overlap of those reads, how the
 * write merges and orders its requests, and the per-target results of a copy.
 */
#include "settings/drone_settings.hpp"

#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include "test_support.hpp"

namespace vuzi::settings {
namespace {

using device::HttpRequest;
using device::Millis;
using vuzi::testing::answer;
using vuzi::testing::FakeClient;
using vuzi::testing::run_sync;
using vuzi::testing::transport_error;

// A few drones answering from fixed bodies; a missing entry is a transport failure.
struct Drones {
  std::map<std::string, FakeClient::Reply> replies;  // "host:port/path"
  FakeClient::Reply reply(const HttpRequest& r) const {
    std::string key = r.url.substr(std::string("http://").size());
    if (r.method == device::Method::Post) key = "POST " + key;
    auto it = replies.find(key);
    if (it == replies.end()) {
      // "/setcamid/<segment>" and the POST answer 200 unless told otherwise
      if (key.find("/setcamid") != std::string::npos || key.starts_with("POST ")) return answer(200, "");
      // Any other request without an entry fails as if the host were unreachable.
      return transport_error("connection refused");
    }
    return it->second;
  }
};

// The table is copied into the lambda, so a later edit of d reaches only clients built after it,
// as the ReadSettings test does.
FakeClient client_for(const Drones& d) {
  return FakeClient([d](const HttpRequest& r) { return d.reply(r); });
}

// A non-blank camera from camstate replaces the file's line and keeps its spaces; a blank, broken
// or unreachable camstate leaves the file as read. A page in the settings file, even after
// whitespace, means "needs password", and an unreachable file passes the transport text on. An
// empty file with a "{}" camstate gives an empty map.
TEST(FetchSettings, CameraFoldingAndFailures) {
  struct Case {
    const char* name;
    std::optional<std::string> locals;  // nothing = transport failure
    std::optional<std::string> camstate;
    Result<SettingsMap> want;
  } cases[] = {
      {"camera replaces file line", "camera.profile=file\na=1", R"({"camera":"day"})",
       SettingsMap{{"a", "1"}, {"camera.profile", "day"}}},
      {"blank camera keeps file line", "camera.profile=file", R"({"camera":"   "})",
       SettingsMap{{"camera.profile", "file"}}},
      {"camera kept untrimmed", "", R"({"camera":" day "})", SettingsMap{{"camera.profile", " day "}}},
      {"broken camstate ignored", "a=1", "<html>", SettingsMap{{"a", "1"}}},
      {"camstate unreachable", "a=1", std::nullopt, SettingsMap{{"a", "1"}}},
      {"locked", "  \n<html>", R"({"camera":"day"})", fail("needs password")},
      {"unreachable", std::nullopt, R"({"camera":"day"})", fail("connection refused")},
      {"empty", "", "{}", SettingsMap{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Drones d;
    if (c.locals) d.replies["10.0.0.1:8080/locals"] = answer(200, *c.locals);
    if (c.camstate) d.replies["10.0.0.1:8080/camstate"] = answer(200, *c.camstate);
    auto client = client_for(d);
    auto r = run_sync(fetch_settings(client, "10.0.0.1"));
    ASSERT_EQ(r.ok(), c.want.ok());
    if (r.ok()) EXPECT_EQ(*r, *c.want);
    else EXPECT_EQ(r.error(), c.want.error());
    for (const auto& req : client.requests()) EXPECT_FALSE(req.limit);  // the client's 5 s
  }
}

// The values keep every entry, manage.uuid included, but the fingerprint equals one computed
// without manage.uuid. A schema entry given only a label comes back with six fields.
// read_setting_values returns the same values and fingerprint without the schema.
TEST(ReadSettings, ResultsAndPrecedence) {
  Drones d;
  d.replies["10.0.0.1:8080/locals"] = answer(200, "a=1\nmanage.uuid=u\n");
  d.replies["10.0.0.1:8080/camstate"] = answer(200, R"({"camera":"day"})");
  d.replies["10.0.0.1:8080/localsettings"] = answer(200, R"({"a":{"label":"A"}})");
  auto client = client_for(d);
  auto r = run_sync(read_settings(client, "10.0.0.1"));
  ASSERT_TRUE(r.ok()) << r.error();
  auto& o = r->as_object();
  EXPECT_EQ(boost::json::serialize(o.at("values")), R"({"a":"1","camera.profile":"day","manage.uuid":"u"})");
  EXPECT_EQ(o.at("fingerprint").as_string(), settings_fingerprint({{"a", "1"}, {"camera.profile", "day"}}));
  EXPECT_EQ(o.at("schema").as_object().at("a").as_object().size(), 6u);

  auto values = run_sync(read_setting_values(client, "10.0.0.1"));
  ASSERT_TRUE(values.ok());
  EXPECT_EQ(boost::json::serialize(*values),
            R"({"fingerprint":")" + settings_fingerprint({{"a", "1"}, {"camera.profile", "day"}}) +
                R"(","values":{"a":"1","camera.profile":"day","manage.uuid":"u"}})");

  // A label given as a number fails read_settings with a message naming the field.
  // read_setting_values never reads the schema and still succeeds.
  d.replies["10.0.0.1:8080/localsettings"] = answer(200, R"({"a":{"label":3}})");
  auto bad_schema = client_for(d);
  auto e = run_sync(read_settings(bad_schema, "10.0.0.1"));
  ASSERT_FALSE(e.ok());
  EXPECT_NE(e.error().find("label"), std::string::npos);
  EXPECT_TRUE(run_sync(read_setting_values(bad_schema, "10.0.0.1")).ok());

  // With both reads failing, the settings page wins over the schema timeout. A page in the schema
  // alone also gives "needs password".
  d.replies["10.0.0.1:8080/locals"] = answer(200, "<html>");
  d.replies["10.0.0.1:8080/localsettings"] = transport_error("operation timed out");
  auto both_bad = client_for(d);
  EXPECT_EQ(run_sync(read_settings(both_bad, "10.0.0.1")).error(), "needs password");
  d.replies["10.0.0.1:8080/locals"] = answer(200, "a=1");
  d.replies["10.0.0.1:8080/localsettings"] = answer(200, " <html>");
  auto schema_locked = client_for(d);
  EXPECT_EQ(run_sync(read_settings(schema_locked, "10.0.0.1")).error(), "needs password");
}

// Each of the three requests takes 300 ms. Finishing under 550 ms shows they overlap rather than
// run in sequence, which would take 900 ms.
TEST(ReadSettings, RequestsOverlap) {
  FakeClient client([](const HttpRequest& r) {
    return answer(200, r.url.ends_with("/localsettings") ? "{}" : "a=1", Millis(300));
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(run_sync(read_settings(client, "10.0.0.1")).ok());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(550));
  EXPECT_EQ(client.requests().size(), 3u);
}

// An input of only held names fails with no request. A held input name such as manage.serial is
// dropped while the target keeps its own. "/day/wide/" is sent as the single segment "day%2Fwide"
// ahead of the post. A blank input camera skips the camera request even though the target has a
// camera, while a target's own camera is re-sent. A camera or post refusal fails with its status
// text, and a camera refusal comes before any post.
TEST(WriteSettings, MergeCameraAndPost) {
  struct Case {
    const char* name;
    SettingsMap input;
    std::string locals, camstate;
    std::map<std::string, FakeClient::Reply> extra;
    Status want;
    std::vector<std::string> sent;  // request keys after the two reads
    std::string body;               // POSTed settings file
  } cases[] = {
      {"held back only", {{"manage.uuid", "x"}}, "a=1", "{}", {}, fail("the configuration has no shareable settings"),
       {}, ""},
      {"target keeps its own serial",
       {{"manage.serial", "theirs"}, {"b", "new"}},
       "manage.serial=mine\nb=old\nc=keep\n",
       "{}",
       {},
       success(),
       {"POST 10.0.0.1:8080/setlocals"},
       "b=new\nc=keep\nmanage.serial=mine\n"},
      {"camera profile segment",
       {{"camera.profile", "/day/wide/"}, {"a", "\"q v\""}},
       "x=\"spaced value\"",
       "{}",
       {},
       success(),
       {"10.0.0.1:8080/setcamid/day%2Fwide", "POST 10.0.0.1:8080/setlocals"},
       "a=\"q v\"\nx=spaced value\n"},
      {"blank input camera skips the camera step",
       {{"camera.profile", "   "}, {"a", "1"}},
       "",
       R"({"camera":"night"})",
       {},
       success(),
       {"POST 10.0.0.1:8080/setlocals"},
       "a=1\n"},
      {"target camera is re-sent", {{"a", "1"}}, "", R"({"camera":"night"})", {}, success(),
       {"10.0.0.1:8080/setcamid/night", "POST 10.0.0.1:8080/setlocals"}, "a=1\n"},
      {"only slashes", {{"camera.profile", " // "}}, "", "{}", {}, fail("empty camera profile"), {}, ""},
      {"camera refused", {{"camera.profile", "day"}}, "", "{}",
       {{"10.0.0.1:8080/setcamid/day", answer(500, "")}}, fail("camera profile: 500 Internal Server Error"),
       {"10.0.0.1:8080/setcamid/day"}, ""},
      {"post refused", {{"a", "1"}}, "", "{}", {{"POST 10.0.0.1:8080/setlocals", answer(404, "")}},
       fail("404 Not Found"), {"POST 10.0.0.1:8080/setlocals"}, "a=1\n"},
      {"post unreachable", {{"a", "1"}}, "", "{}", {{"POST 10.0.0.1:8080/setlocals", transport_error("connection reset by peer")}},
       fail("connection reset by peer"), {"POST 10.0.0.1:8080/setlocals"}, "a=1\n"},
      {"locked target", {{"a", "1"}}, "<html>", "{}", {}, fail("needs password"), {}, ""},
  };
  // Posted bodies list names in key order. They drop the file's quotes around "spaced value" but
  // write the input's quoted value as given, and the camera profile never appears in the file.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Drones d;
    d.replies["10.0.0.1:8080/locals"] = answer(200, c.locals);
    d.replies["10.0.0.1:8080/camstate"] = answer(200, c.camstate);
    for (const auto& [k, v] : c.extra) d.replies[k] = v;
    auto client = client_for(d);
    auto r = run_sync(write_drone_settings(client, "10.0.0.1", c.input));
    EXPECT_EQ(r.ok(), c.want.ok());
    if (!r.ok() && !c.want.ok()) { EXPECT_EQ(r.error(), c.want.error()); }
    auto reqs = client.requests();
    std::vector<std::string> sent;
    std::string body;
    for (std::size_t i = 0; i < reqs.size(); ++i) {
      std::string key = reqs[i].url.substr(7);
      // The two reads are skipped so that only the write's own requests are compared.
      if (key.ends_with("/locals") || key.ends_with("/camstate")) continue;
      if (reqs[i].method == device::Method::Post) {
        key = "POST " + key;
        body = reqs[i].body;
      }
      sent.push_back(key);
    }
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(body, c.body);
    // A failure that sent nothing of its own made at most the two reads; the held-only case makes
    // none.
    if (c.want.ok() == false && c.sent.empty()) { EXPECT_LE(reqs.size(), 2u); }
  }
}

TEST(CopySettings, Targets) {
  Drones d;
  d.replies["10.0.0.1:8080/locals"] = answer(200, "a=1\nmanage.uuid=src\nvision_gps.start_latitude=1.5\n");
  d.replies["10.0.0.1:8080/camstate"] = answer(200, R"({"camera":"day"})");
  d.replies["10.0.0.2:8080/locals"] = answer(200, "<html>");
  d.replies["10.0.0.2:8080/camstate"] = answer(200, "{}");
  d.replies["10.0.0.3:8080/locals"] = answer(200, "manage.uuid=t3\nb=2\n");
  d.replies["10.0.0.3:8080/camstate"] = answer(200, "{}");
  auto client = client_for(d);
  auto r = run_sync(copy_settings(client, "10.0.0.1", {"10.0.0.2", "10.0.0.3", "10.0.0.3"}));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(boost::json::serialize(to_json(*r)),
            R"({"results":[{"address":"10.0.0.2","ok":false,"error":"needs password"},)"
            R"({"address":"10.0.0.3","ok":true,"error":""},{"address":"10.0.0.3","ok":true,"error":""}],)"
            R"("copied":2,"held":["manage.uuid","vision_gps.start_latitude"]})");
  std::vector<std::string> posts;
  int source_reads = 0;
  for (const auto& q : client.requests()) {
    if (q.method == device::Method::Post) posts.push_back(q.url + " " + q.body);
    if (q.url == "http://10.0.0.1:8080/locals") ++source_reads;
  }
  // The source is read once, however many targets there are.
  EXPECT_EQ(source_reads, 1);
  ASSERT_EQ(posts.size(), 2u);
  // The posted file keeps target 3's own uuid and b, takes a from the source, and carries no
  // camera line, since the camera goes through /setcamid.
  EXPECT_EQ(posts[0], "http://10.0.0.3:8080/setlocals a=1\nb=2\nmanage.uuid=t3\n");
}

// Each failing source stops after its two reads with no target contacted: an empty file, a file of
// only held names, or a locked module.
TEST(CopySettings, SourceFailures) {
  struct Case {
    std::string locals, camstate;
    std::string error;
  } cases[] = {
      {"", "{}", "the source drone returned no settings"},
      {"manage.uuid=u\nmanage.hash=h", "{}", "the source drone has nothing shareable to copy"},
      {"<html>", "{}", "needs password"},
  };
  for (const auto& c : cases) {
    Drones d;
    d.replies["10.0.0.1:8080/locals"] = answer(200, c.locals);
    d.replies["10.0.0.1:8080/camstate"] = answer(200, c.camstate);
    auto client = client_for(d);
    auto r = run_sync(copy_settings(client, "10.0.0.1", {"10.0.0.2"}));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
    EXPECT_EQ(client.requests().size(), 2u);  // no target contacted
  }
  // Only a camera profile: one entry, copied.
  Drones d;
  // An empty file with a camera still gives one shareable entry, and an empty target list gives no
  // results.
  d.replies["10.0.0.1:8080/locals"] = answer(200, "");
  d.replies["10.0.0.1:8080/camstate"] = answer(200, R"({"camera":"day"})");
  auto client = client_for(d);
  auto r = run_sync(copy_settings(client, "10.0.0.1", {}));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->copied, 1u);
  EXPECT_TRUE(r->results.empty());
}

}  // namespace
}  // namespace vuzi::settings
