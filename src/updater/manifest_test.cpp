/*
 * Tests version parsing and ordering against expected signs and checks that malformed versions are
 * refused. It also checks that parse_manifest reads a full manifest and a minimal one, while every
 * malformed body, including those with a member named twice, fails with the one message.
 */
#include "updater/manifest.hpp"

#include <gtest/gtest.h>

namespace vuzi::updater {
namespace {

TEST(Version, Order) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"0.1.39", "0.1.38", 1},  {"0.1.38", "0.1.38", 0},   {"0.1.37", "0.1.38", -1},
      {"v0.2.0", "0.1.38", 1},  {"1.0.0", "0.99.99", 1},   {"0.1.100", "0.1.99", 1},
      {"0.1.39-beta.1", "0.1.38", 1}, {"0.1.38-rc.1", "0.1.38", -1}, {"0.1.38+build.7", "0.1.38", 0},
      {"1.0.0-alpha", "1.0.0-alpha.1", -1}, {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
      {"1.0.0-beta.2", "1.0.0-beta.11", -1}, {"1.0.0-rc.1", "1.0.0-beta.11", 1},
  };
  for (const auto& c : cases) {
    auto a = parse_version(c.a), b = parse_version(c.b);
    ASSERT_TRUE(a && b) << c.a << " " << c.b;
    const int got = compare_versions(*a, *b);
    // Only the sign of the comparison is checked, folded to -1, 0 or 1.
    EXPECT_EQ((got > 0) - (got < 0), c.order) << c.a << " vs " << c.b;
  }
}

TEST(Version, RefusesWhatIsNotAVersion) {
  // Covers too few and too many parts, a leading zero, empty pre-release and build parts, an empty
  // identifier, surrounding spaces, a leading hyphen and an uppercase V.
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1..3", "1.2.3-", "1.2.3-01", "1.2.3+",
                           "1.2.3-a..b", " 1.2.3", "1.2.3 ", "-1.2.3", "V1.2.3"})
    EXPECT_FALSE(parse_version(text)) << '"' << text << '"';
}

TEST(Manifest, Reads) {
  // The chosen key is listed after another platform, so the entry must be picked by name and not
  // by position.
  auto r = parse_manifest(R"({"version":"0.1.39","notes":"Fixes","pub_date":"2026-12-01T10:00:00Z",
    "platforms":{"windows-x86_64":{"signature":"W","url":"https://x/w.exe"},
                 "linux-x86_64":{"signature":"L","url":"https://x/l"}}})",
                          "linux-x86_64");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->version, "0.1.39");
  EXPECT_EQ(r->notes, "Fixes");
  EXPECT_EQ(r->pub_date, "2026-12-01T10:00:00Z");
  EXPECT_EQ(r->signature, "L");
  EXPECT_EQ(r->url, "https://x/l");

  // A minimal manifest: no notes, no pub_date, and a version with a leading v.
  auto bare = parse_manifest(R"({"version":"v0.2.0","platforms":{"linux-x86_64":{"signature":"S","url":"u"}}})",
                             "linux-x86_64");
  ASSERT_TRUE(bare.ok());
  EXPECT_EQ(bare->notes, "");
  // An absent pub_date stays empty and does not become an empty string.
  EXPECT_FALSE(bare->pub_date);
}

TEST(Manifest, InvalidOnesGiveTheOneMessage) {
  // Covers empty and non-JSON text, a non-object top level, missing or empty platforms, no entry
  // for this platform, a version that is not a version or not a string, a missing, empty or
  // non-string signature or url, non-string notes, a non-object entry and truncated JSON.
  const char* bodies[] = {
      "",
      "<html>not found</html>",
      "[]",
      R"({"version":"0.1.39"})",
      R"({"version":"0.1.39","platforms":{}})",
      R"({"version":"0.1.39","platforms":{"windows-x86_64":{"signature":"S","url":"u"}}})",
      R"({"version":"later","platforms":{"linux-x86_64":{"signature":"S","url":"u"}}})",
      R"({"version":39,"platforms":{"linux-x86_64":{"signature":"S","url":"u"}}})",
      R"({"version":"0.1.39","platforms":{"linux-x86_64":{"url":"u"}}})",
      R"({"version":"0.1.39","platforms":{"linux-x86_64":{"signature":"","url":"u"}}})",
      R"({"version":"0.1.39","platforms":{"linux-x86_64":{"signature":"S","url":7}}})",
      R"({"version":"0.1.39","notes":5,"platforms":{"linux-x86_64":{"signature":"S","url":"u"}}})",
      R"({"version":"0.1.39","platforms":{"linux-x86_64":"S"}})",
      R"({"version":"0.1.39","platforms":{"linux-x86_64":{"signature":"S","url":"u"}})",
  };
  for (const char* body : bodies) {
    auto r = parse_manifest(body, "linux-x86_64");
    ASSERT_FALSE(r.ok()) << body;
    EXPECT_EQ(r.error(), "Could not fetch a valid release JSON from the remote") << body;
  }
}

}  // namespace
}  // namespace vuzi::updater

namespace vuzi::updater {
namespace {

TEST(Manifest, AMemberNamedTwiceMakesItInvalid) {
  // A repeated member at the top level, inside a platform entry, or among the platforms themselves
  // each makes the whole manifest invalid.
  const char* bodies[] = {
      R"({"version":"0.1.1","version":"9.9.9","platforms":{"linux-x86_64":{"signature":"S","url":"u"}}})",
      R"({"version":"0.1.39","platforms":{"linux-x86_64":{"signature":"S","url":"u","url":"https://elsewhere/x"}}})",
      R"({"version":"0.1.39","platforms":{"linux-x86_64":{"signature":"S","url":"u"},"linux-x86_64":{"signature":"T","url":"v"}}})",
      R"({"version":"0.1.39","notes":"a","notes":"b","platforms":{"linux-x86_64":{"signature":"S","url":"u"}}})",
  };
  for (const char* body : bodies) {
    auto r = parse_manifest(body, "linux-x86_64");
    ASSERT_FALSE(r.ok()) << body;
    EXPECT_EQ(r.error(), kInvalidManifest);
  }
}

}  // namespace
}  // namespace vuzi::updater
