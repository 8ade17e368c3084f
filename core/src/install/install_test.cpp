/*
 * Tests the install and provision helpers with tables of bodies and statuses, and the request
 * coroutines through a FakeClient. The FakeClient answers from a lambda and records each request,
 * so the tests can check its URL, method and limit. run_sync drives each coroutine to its result.
 * Expected JSON is compared as serialized text, so the key order the code produces is part of
 * every check.
 */
#include "install/install.hpp"

#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

#include "test_support.hpp"

namespace vuzi::install {
namespace {

using device::HttpRequest;
using device::Millis;
using vuzi::testing::answer;
using vuzi::testing::FakeClient;
using vuzi::testing::run_sync;
using vuzi::testing::transport_error;

// These cases show that a suffix does not stop an entry from being the default, and that a
// non-array, one non-string element, trailing text or an HTML page all give an empty list and no
// default.
TEST(Install, DeviceListAndDefault) {
  struct Case {
    const char* body;
    std::vector<std::string> list;
    std::optional<std::string> def;
  } cases[] = {
      {R"(["00:00:00:00:00:00","aa:bb:cc:dd:ee:ff"])", {"00:00:00:00:00:00", "aa:bb:cc:dd:ee:ff"}, "00:00:00:00:00:00"},
      {R"(["aa:bb:cc:dd:ee:ff","00:00:00:00:00:00/eth1"])", {"aa:bb:cc:dd:ee:ff", "00:00:00:00:00:00/eth1"},
       "00:00:00:00:00:00/eth1"},
      {R"(["short","aa:bb:cc:dd:ee:ff"])", {"aa:bb:cc:dd:ee:ff"}, "aa:bb:cc:dd:ee:ff"},
      {R"({"devices":["aa:bb:cc:dd:ee:ff"]})", {}, std::nullopt},
      {R"(["aa:bb:cc:dd:ee:ff",1])", {}, std::nullopt},
      {R"(["aa:bb:cc:dd:ee:ff"] x)", {}, std::nullopt},
      {R"([])", {}, std::nullopt},
      {"<html>", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto list = device_list_from_body(c.body);
    EXPECT_EQ(list, c.list);
    EXPECT_EQ(default_device(list), c.def);
  }
}

// "a0%" gives 0 because only the digit next to '%' is read. "150%" and "4294967295%" are capped to
// 100, while one more than the 32-bit maximum gives nothing.
TEST(Install, Percentage) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> pct;
  } cases[] = {
      {"downloading 45%", 45},     {"37% done", 37},         {"150%", 100},
      {"12% then %", std::nullopt}, {"no percent", std::nullopt}, {"4294967295%", 100},
      {"4294967296%", std::nullopt}, {"a0%", 0},              {"%", std::nullopt},
      {"x 99 %", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(progress_percentage(c.text), c.pct);
  }
}

// The cases cover each branch of the check order. "install error" lands in failed before install
// is looked at, "unzip 40%" lands in installing without a pct, and "install complete" lands in
// done.
TEST(Install, ProgressClassification) {
  struct Case {
    std::optional<std::string> body;
    const char* want;
  } cases[] = {
      {std::nullopt, R"({"stage":"unreachable"})"},
      {"", R"({"stage":"idle"})"},
      {" \r\n ", R"({"stage":"idle"})"},
      {"downloading 45%", R"({"stage":"downloading","pct":45})"},
      {"downloading", R"({"stage":"downloading","pct":null})"},
      {"Fetching pack", R"({"stage":"downloading","pct":null})"},
      {"37% done", R"({"stage":"downloading","pct":37})"},
      {"150%", R"({"stage":"downloading","pct":100})"},
      {" install error: disk full ", R"({"stage":"failed","message":"install error: disk full"})"},
      {"Download FAILED", R"({"stage":"failed","message":"Download FAILED"})"},
      {"reboot after install", R"({"stage":"restarting"})"},
      {"unzip 40%", R"({"stage":"installing"})"},
      {"decrypting", R"({"stage":"installing"})"},
      {"SUCCESS", R"({"stage":"done"})"},
      {"install complete", R"({"stage":"done"})"},
      {"waiting", R"({"stage":"other","line":"waiting"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.value_or("<none>"));
    EXPECT_EQ(boost::json::serialize(classify_progress(c.body)), c.want);
  }
}

// The fake answers 404 to the start path and 500 to progress, which shows that neither status
// affects the result. The URLs use port 5050, and the limits are 15000 ms, 60000 ms and none.
TEST(Install, Requests) {
  FakeClient client([](const HttpRequest& r) {
    if (r.url.ends_with("/devices")) return answer(200, R"(["aa:bb:cc:dd:ee:ff"])");
    if (r.url.ends_with("/progress")) return answer(500, "downloading 3%");
    return answer(404, "");
  });
  EXPECT_EQ(run_sync(fetch_devices(client, "10.0.0.1")), (std::vector<std::string>{"aa:bb:cc:dd:ee:ff"}));
  EXPECT_TRUE(run_sync(install_start(client, "10.0.0.1", "aa:bb:cc:dd:ee:ff")).ok());  // any status
  EXPECT_EQ(boost::json::serialize(run_sync(install_progress(client, "10.0.0.1"))),
            R"({"stage":"downloading","pct":3})");
  auto reqs = client.requests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].url, "http://10.0.0.1:5050/devices");
  EXPECT_EQ(reqs[0].limit, Millis(15000));
  EXPECT_EQ(reqs[1].url, "http://10.0.0.1:5050/download/?device=aa:bb:cc:dd:ee:ff");
  EXPECT_EQ(reqs[1].limit, Millis(60000));
  EXPECT_EQ(reqs[2].url, "http://10.0.0.1:5050/progress");
  // The progress request carries no limit at all, unlike the other two requests.
  EXPECT_FALSE(reqs[2].limit);

  // With every request failing in transport, start reports the error text, the device list is
  // empty, and progress reads unreachable.
  FakeClient silent([](const HttpRequest&) { return transport_error("operation timed out"); });
  EXPECT_EQ(run_sync(install_start(silent, "10.0.0.1", "x")).error(), "operation timed out");
  EXPECT_TRUE(run_sync(fetch_devices(silent, "10.0.0.1")).empty());
  EXPECT_EQ(boost::json::serialize(run_sync(install_progress(silent, "10.0.0.1"))), R"({"stage":"unreachable"})");
}

// The space, '&', '=' and '#' would otherwise start new query parameters or a fragment; ':' stays
// unencoded.
TEST(Install, DeviceTextStaysOneQueryValue) {
  EXPECT_EQ(start_path("aa:bb cc&x=1#f"), "/download/?device=aa:bb%20cc%26x%3D1%23f");
}

TEST(Provision, OutcomeOfTheDronesAnswer) {
  // mac (64 'a') and other (64 '0') both pass the proof check, while 64 'A' in a later case fails
  // it because uppercase is rejected.
  const std::string mac(64, 'a'), other(64, '0');
  using K = ProvisionOutcome::Kind;
  struct Case {
    unsigned status;
    std::string body, json;
  };
  const Case cases[] = {
      {200, R"({"hkey":"x","proof":")" + mac + R"(","handover":null})",
       R"({"kind":"done","proof":")" + mac + R"(","handover":null})"},
      {200, R"({"proof":")" + mac + R"(","handover":")" + other + R"("})",
       R"({"kind":"done","proof":")" + mac + R"(","handover":")" + other + R"("})"},
      {200, R"({"proof":")" + mac + R"("})", R"({"kind":"done","proof":")" + mac + R"(","handover":null})"},
      {403, R"({"error":"password"})", R"({"kind":"needs_password"})"},
      {401, "", R"({"kind":"needs_password"})"},
      {404, "not found", R"({"kind":"failed","detail":"this drone cannot be claimed: it has no provisioning service"})"},
      {500, "", R"({"kind":"failed","detail":"500 Internal Server Error"})"},
      {200, "<html>", R"({"kind":"failed","detail":"the drone answered no proof"})"},
      {200, R"({"proof":"ABC"})", R"({"kind":"failed","detail":"the drone answered no proof"})"},
      {200, R"({"proof":")" + std::string(64, 'A') + R"("})", R"({"kind":"failed","detail":"the drone answered no proof"})"},
      {200, R"({"proof":")" + mac + R"(","handover":"zz"})", R"({"kind":"failed","detail":"the drone answered no proof"})"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(boost::json::serialize(to_json(provision_outcome(c.status, c.body))), c.json) << c.status << " " << c.body;
  // A 403 with an empty body still needs a password, because the body is not read for that status.
  EXPECT_EQ(provision_outcome(403, "").kind, K::NeedsPassword);
}

TEST(Provision, SendsTheCredentialAndOnlyThePasswordDigest) {
  // Without a password the body has only the credential and nonce, in that key order.
  EXPECT_EQ(provision_body("cred", "n0nce", std::nullopt), R"({"credential":"cred","nonce":"n0nce"})");
  // The MD5 digest of "merlin-demo", as every password operation sends it.
  EXPECT_EQ(provision_body("cred", "n0nce", std::string("merlin-demo")),
            R"({"credential":"cred","nonce":"n0nce","password":"c4a8cf08a5dcaf49d3d11cb6a52ce794"})");

  // A 64-character lowercase proof makes the outcome Done. A single POST to /provision with a
  // 10000 ms limit is recorded.
  FakeClient client([](const HttpRequest&) { return answer(200, R"({"proof":")" + std::string(64, 'b') + R"("})"); });
  auto out = run_sync(provision_drone(client, "10.0.0.1", "cred", "n0nce", std::nullopt));
  EXPECT_EQ(out.kind, ProvisionOutcome::Kind::Done);
  auto reqs = client.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].url, "http://10.0.0.1:5050/provision");
  EXPECT_EQ(reqs[0].method, device::Method::Post);
  EXPECT_EQ(reqs[0].limit, Millis(10000));

  // The transport error text passes through unchanged as the Failed detail.
  FakeClient silent([](const HttpRequest&) { return transport_error("connection refused"); });
  EXPECT_EQ(boost::json::serialize(to_json(run_sync(provision_drone(silent, "10.0.0.1", "c", "n", std::nullopt)))),
            R"({"kind":"failed","detail":"connection refused"})");
}

}  // namespace
}  // namespace vuzi::install
