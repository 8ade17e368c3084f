/*
 * Checks the drone operations and the public-address status against a FakeClient that records each
 * request and answers from a scripted reply, so every test can read back both the outcome and the
 * requests sent. The first test pins each operation's URL, port, method and time limit. The next
 * ones pin how answers and transport errors map to Done, NeedsPassword or Failed, and the
 * follow-up requests the password operations make. The last two pin how a status body becomes a
 * PubStatus and how that record serializes.
 */
#include "ops/ops.hpp"

#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

#include "common/md5.hpp"
#include "test_support.hpp"

namespace vuzi::ops {
namespace {

using device::HttpRequest;
using device::Millis;
using vuzi::testing::answer;
using vuzi::testing::FakeClient;
using vuzi::testing::run_sync;
using vuzi::testing::transport_error;

// Equality is defaulted, so the empty detail is compared too: a Done that carried text would not
// match these.
const OpOutcome kDone{OpOutcome::Kind::Done, {}};
const OpOutcome kNeedsPassword{OpOutcome::Kind::NeedsPassword, {}};
OpOutcome failed(std::string d) { return {OpOutcome::Kind::Failed, std::move(d)}; }

// Every case answers 200 "ok", so only the first request is pinned; password operations may send
// more after it.
TEST(Ops, PathsAndLimits) {
  const std::string empty_digest = "d41d8cd98f00b204e9800998ecf8427e";
  // By the rows below, the password and public-address operations go to port 8080 with an 8000 ms
  // limit, and lock, unlock, reboot and shutdown go to port 5050 with 3000 ms. Arguments an
  // operation does not use are ignored: the ttl on unlock and close, the password on clear. The
  // ttl is minutes turned into seconds without wrapping: 60 gives ttl=3600, and 4294967295 gives
  // 4294967295 × 60 = 257698037700. A ttl of 0 or none leaves the query off.
  struct Case {
    Op op;
    std::optional<std::string> arg;
    std::optional<std::uint32_t> ttl;
    std::string url;
    Millis limit;
  } cases[] = {
      {Op::PasswordUnlock, std::nullopt, std::nullopt, "http://10.0.0.1:8080/pass/" + empty_digest, Millis(8000)},
      {Op::PasswordUnlock, "secret", 5, "http://10.0.0.1:8080/pass/" + md5_hex("secret"), Millis(8000)},
      {Op::PasswordSet, "pw", std::nullopt, "http://10.0.0.1:8080/setpass/" + md5_hex("pw"), Millis(8000)},
      {Op::PasswordClear, "pw", std::nullopt, "http://10.0.0.1:8080/removepass", Millis(8000)},
      {Op::PubOpen, std::nullopt, 60, "http://10.0.0.1:8080/pubaddr/start?ttl=3600", Millis(8000)},
      {Op::PubOpen, std::nullopt, 5, "http://10.0.0.1:8080/pubaddr/start?ttl=300", Millis(8000)},
      {Op::PubOpen, std::nullopt, 0, "http://10.0.0.1:8080/pubaddr/start", Millis(8000)},
      {Op::PubOpen, std::nullopt, std::nullopt, "http://10.0.0.1:8080/pubaddr/start", Millis(8000)},
      {Op::PubOpen, std::nullopt, 4294967295u, "http://10.0.0.1:8080/pubaddr/start?ttl=257698037700", Millis(8000)},
      {Op::PubClose, std::nullopt, 60, "http://10.0.0.1:8080/pubaddr/stop", Millis(8000)},
      {Op::SdLock, std::nullopt, std::nullopt, "http://10.0.0.1:5050/lock", Millis(3000)},
      {Op::SdUnlock, std::nullopt, std::nullopt, "http://10.0.0.1:5050/unlock", Millis(3000)},
      {Op::Reboot, std::nullopt, std::nullopt, "http://10.0.0.1:5050/reboot", Millis(3000)},
      {Op::Shutdown, std::nullopt, std::nullopt, "http://10.0.0.1:5050/shutdown", Millis(3000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    FakeClient client([](const HttpRequest&) { return answer(200, "ok"); });
    // The address is passed bare; the expected URLs show run_op adding the scheme, the port and
    // the path.
    auto out = run_sync(run_op(client, "10.0.0.1", c.op, c.arg, c.ttl));
    EXPECT_EQ(out, kDone);
    auto reqs = client.requests();
    ASSERT_GE(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].url, c.url);
    EXPECT_EQ(reqs[0].limit, c.limit);
    EXPECT_EQ(reqs[0].method, device::Method::Get);
  }
}

TEST(Ops, Outcomes) {
  struct Case {
    const char* name;
    Op op;
    device::HttpResult first;
    OpOutcome want;
  } cases[] = {
      {"core timeout is done", Op::SdLock, fail("operation timed out"), kDone},
      {"core reset is done", Op::Shutdown, fail("connection reset by peer"), kDone},
      {"module timeout fails", Op::PubOpen, fail("operation timed out"), failed("operation timed out")},
      {"reboot 500", Op::Reboot, device::HttpAnswer{500, ""}, failed("500 Internal Server Error")},
      {"clear 403 page", Op::PasswordClear, device::HttpAnswer{403, "  <html>"}, kNeedsPassword},
      {"clear 403 text", Op::PasswordClear, device::HttpAnswer{403, "no"}, failed("403 Forbidden")},
      {"pub 299", Op::PubOpen, device::HttpAnswer{299, ""}, kDone},
      {"pub 300", Op::PubOpen, device::HttpAnswer{300, ""}, failed("300 Multiple Choices")},
      {"pub close page at 200", Op::PubClose, device::HttpAnswer{200, "<p>"}, kNeedsPassword},
      {"lock page is fine", Op::SdLock, device::HttpAnswer{200, "<html>"}, kDone},
      {"unknown status", Op::Reboot, device::HttpAnswer{599, ""}, failed("599 <unknown status code>")},
      {"unlock 401 with page", Op::PasswordUnlock, device::HttpAnswer{401, "<html>"}, failed("401 Unauthorized")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every request, any follow-up included, gets the same reply.
    FakeClient client([&c](const HttpRequest&) { return FakeClient::Reply{c.first, Millis(0)}; });
    EXPECT_EQ(run_sync(run_op(client, "10.0.0.1", c.op, std::nullopt, std::nullopt)), c.want);
  }
}

// A successful unlock is confirmed by reading /localsettings: a page there means NeedsPassword,
// and any other body means Done whatever its status, so 404 "{}" passes. A successful set is
// followed by an unlock with the same password whose status and body are not judged (500 "<x>"
// still goes on), then by the same check. A transport error at any step fails with its text and
// ends the chain. A page or an error status on /setpass/ ends it at one request.
TEST(Ops, UnlockCheckAfterPasswordOperations) {
  struct Case {
    const char* name;
    Op op;
    std::vector<FakeClient::Reply> replies;  // in request order
    OpOutcome want;
    std::vector<std::string> paths;
  } cases[] = {
      {"unlock then page", Op::PasswordUnlock, {answer(200, ""), answer(200, "<html>")}, kNeedsPassword,
       {"/pass/", "/localsettings"}},
      {"unlock then settings", Op::PasswordUnlock, {answer(200, ""), answer(404, "{}")}, kDone,
       {"/pass/", "/localsettings"}},
      {"unlock check fails", Op::PasswordUnlock, {answer(200, ""), transport_error("connection refused")},
       failed("connection refused"), {"/pass/", "/localsettings"}},
      {"set then unlock then settings", Op::PasswordSet, {answer(200, ""), answer(500, "<x>"), answer(200, "{}")},
       kDone, {"/setpass/", "/pass/", "/localsettings"}},
      {"set then unlock times out", Op::PasswordSet, {answer(200, ""), transport_error("operation timed out")},
       failed("operation timed out"), {"/setpass/", "/pass/"}},
      {"set on a locked drone", Op::PasswordSet, {answer(200, "<html>")}, kNeedsPassword, {"/setpass/"}},
      {"set refused", Op::PasswordSet, {answer(400, "bad")}, failed("400 Bad Request"), {"/setpass/"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto n = std::make_shared<std::size_t>(0);
    // Replies are handed out in request order through a counter shared by every copy of the
    // lambda. at() throws if the code sends more requests than the case scripts.
    FakeClient client([&c, n](const HttpRequest&) { return c.replies.at((*n)++); });
    EXPECT_EQ(run_sync(run_op(client, "10.0.0.1", c.op, std::string("pw"), std::nullopt)), c.want);
    auto reqs = client.requests();
    ASSERT_EQ(reqs.size(), c.paths.size());
    // Each URL need only contain its step's path, because the digest part varies with the
    // password.
    for (std::size_t i = 0; i < reqs.size(); ++i) EXPECT_NE(reqs[i].url.find(c.paths[i]), std::string::npos);
    // After a set, the unlock step hashes the same password and uses the 8000 ms limit of the
    // password operations.
    if (reqs.size() >= 2 && c.op == Op::PasswordSet) {
      EXPECT_EQ(reqs[1].url, "http://10.0.0.1:8080/pass/" + md5_hex("pw"));
      EXPECT_EQ(reqs[1].limit, Millis(8000));
    }
    if (reqs.back().url.ends_with("/localsettings")) { EXPECT_FALSE(reqs.back().limit); }  // client default
  }
}

// The detail of a failed unlock must not contain the password digest that was sent in its URL.
TEST(Ops, FailureTextsNeverCarryTheDigest) {
  FakeClient client([](const HttpRequest&) { return answer(401, ""); });
  auto out = run_sync(run_op(client, "10.0.0.1", Op::PasswordUnlock, std::string("pw"), std::nullopt));
  EXPECT_EQ(out.detail.find(md5_hex("pw")), std::string::npos);
}

// State must be exactly "active" with a non-empty host for an active record; a wrong-case or other
// state keeps the host with active false. expires_in and ssh_port take null as absent and 0 as a
// value, expires_in accepts the full uint64 range, and extra keys are ignored. Any of the
// following gives the default inactive record: a fraction, a negative, a quoted number, a port
// above 65535, 22.0 as a port, a duplicate key, a non-string state, trailing text, a non-object,
// HTML or an empty body.
TEST(PubStatus, Bodies) {
  struct Case {
    const char* body;
    PubStatus want;
  } cases[] = {
      {R"({"state":"active","host":"d7.example.net","expires_in":3540,"ssh_port":2222})",
       {true, "d7.example.net", 3540, 2222}},
      {R"({"state":"Active","host":"h"})", {false, "h", std::nullopt, std::nullopt}},
      {R"({"state":"active","host":""})", {}},
      {R"({"state":"active"})", {}},
      {R"({"state":"closed","host":"h","expires_in":null})", {false, "h", std::nullopt, std::nullopt}},
      {R"({"state":"active","host":"h","expires_in":0,"ssh_port":null,"extra":[1]})", {true, "h", 0, std::nullopt}},
      {R"({"expires_in":18446744073709551615})", {false, "", 18446744073709551615ull, std::nullopt}},
      {R"({"state":"active","host":"h","expires_in":12.5})", {}},
      {R"({"state":"active","host":"h","expires_in":-5})", {}},
      {R"({"state":"active","host":"h","expires_in":"5"})", {}},
      {R"({"state":"active","host":"h","ssh_port":70000})", {}},
      {R"({"state":"active","host":"h","ssh_port":22.0})", {}},
      {R"({"state":"active","host":"h","state":"active"})", {}},
      {R"({"state":1,"host":"h"})", {}},
      {R"({"state":"active","host":"h"} x)", {}},
      {R"([])", {}},
      {"<html>locked</html>", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(pub_status_from_body(c.body), c.want);
  }
}

// The status request goes to port 8080 with no limit, and its body is read even from a 500 answer.
// A transport error yields the inactive record, whose optional fields serialize as null.
TEST(PubStatus, RequestAndJson) {
  FakeClient client([](const HttpRequest&) {
    return answer(500, R"({"state":"active","host":"h","expires_in":60,"ssh_port":22})");
  });
  auto p = run_sync(pub_status(client, "10.0.0.1"));
  EXPECT_EQ(boost::json::serialize(to_json(p)), R"({"active":true,"host":"h","expires_in_s":60,"ssh_port":22})");
  EXPECT_EQ(client.requests().at(0).url, "http://10.0.0.1:8080/pubaddr/status");
  EXPECT_FALSE(client.requests().at(0).limit);
  FakeClient silent([](const HttpRequest&) { return transport_error(); });
  EXPECT_EQ(boost::json::serialize(to_json(run_sync(pub_status(silent, "10.0.0.1")))),
            R"({"active":false,"host":"","expires_in_s":null,"ssh_port":null})");
}

}  // namespace
}  // namespace vuzi::ops
