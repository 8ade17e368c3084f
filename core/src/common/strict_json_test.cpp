#include "common/strict_json.hpp"

#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>
#include <time.h>

namespace vuzi {
namespace {

TEST(ParseJsonChecked, Table) {
  struct Case {
    const char* text;
    unsigned depths;
    const char* value;  // serialized result, or nullptr when refused
  } cases[] = {
      {R"( {"a":1,"b":[1,2]} )", depth_bit(1), R"({"a":1,"b":[1,2]})"},
      {R"({"a":1,"a":2})", depth_bit(1), nullptr},
      {R"({"a":1,"a":2})", depth_bit(2), R"({"a":2})"},  // top level not checked: last wins
      {R"({"x":{"k":1,"k":2}})", depth_bit(2), nullptr},
      {R"({"x":{"k":1,"k":2}})", depth_bit(1), R"({"x":{"k":2}})"},
      {R"({"x":[{"k":1,"k":2}]})", depth_bit(2), R"({"x":[{"k":2}]})"},  // an object in an array is deeper
      {R"({} x)", depth_bit(1), nullptr},
      {R"({}{})", depth_bit(1), nullptr},
      {R"([1,"a",null,true])", 0, R"([1,"a",null,true])"},
      {"", 0, nullptr},
      {"   ", 0, nullptr},
      {R"({"a":)", 0, nullptr},
      {R"("t\u00e9")", 0, R"("té")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = parse_json_checked(c.text, c.depths);
    if (c.value) {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(boost::json::serialize(*r), c.value);
    } else {
      EXPECT_FALSE(r.ok());
    }
  }
}

TEST(ParseJsonChecked, DuplicateNamesTheMember) {
  auto r = parse_json_checked(R"({"label":"a","label":"b"})", depth_bit(1));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "duplicate field `label`");
}

}  // namespace
}  // namespace vuzi

namespace vuzi {
namespace {

// {"m0":0,"m1":1,...}: n distinct member names.
std::string many_members(std::size_t n) {
  std::string s = "{";
  for (std::size_t i = 0; i < n; ++i) s += (i ? ",\"m" : "\"m") + std::to_string(i) + "\":" + std::to_string(i % 10);
  return s + "}";
}

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

TEST(ParseJsonChecked, ManyDistinctNamesCostLittleToRead) {
  // 160,000 names (1.8 MB, well under an answer's cap): a reader that compares each new
  // name with every earlier one needs about 20 CPU-seconds; a linear one a small fraction
  // of one.
  const std::string text = many_members(160'000);
  const double before = thread_cpu_seconds();
  auto r = parse_json_checked(text, depth_bit(1));
  const double used = thread_cpu_seconds() - before;
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->as_object().size(), 160'000u);
#ifndef VUZI_SANITIZED
  EXPECT_LT(used, 2.0);
#endif
  auto dup = parse_json_checked(text.substr(0, text.size() - 1) + ",\"m7\":1}", depth_bit(1));
  ASSERT_FALSE(dup.ok());
  EXPECT_EQ(dup.error(), "duplicate field `m7`");
}

TEST(ParseJsonChecked, ReadingStopsAtTheDeadline) {
  auto r = parse_json_checked(many_members(50'000), 0, std::chrono::steady_clock::now());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "operation timed out");
  // A small text is read in one step and needs no time at all.
  EXPECT_TRUE(parse_json_checked("{}", 0, std::chrono::steady_clock::now() + std::chrono::seconds(5)).ok());
}

// An object at `depth` holding a repeated name, inside objects of one member each.
std::string repeated_at(int depth) {
  std::string s;
  for (int d = 1; d < depth; ++d) s += "{\"a\":";
  s += R"({"k":1,"k":2})";
  for (int d = 1; d < depth; ++d) s += "}";
  return s;
}

TEST(ParseJsonChecked, TheDeepestObjectsAreCheckedToo) {
  // 32 is as deep as the reader nests; the depth bit of 32 once shifted 1u by 32.
  for (int depth : {1, 2, 31, 32}) {
    SCOPED_TRACE(depth);
    auto all = parse_json_checked(repeated_at(depth), kAllDepths);
    ASSERT_FALSE(all.ok());
    EXPECT_EQ(all.error(), "duplicate field `k`");
    EXPECT_FALSE(parse_json_checked(repeated_at(depth), depth_bit(unsigned(depth))).ok());
    EXPECT_EQ(parse_json_checked(repeated_at(depth), depth_bit(unsigned(depth) + 1)).ok(), true);
  }
  EXPECT_EQ(parse_json_checked(repeated_at(33), kAllDepths).error(), "too deep");
  EXPECT_EQ(depth_bit(64), 0u);
  EXPECT_EQ(depth_bit(1000), 0u);
}

TEST(ParseJsonChecked, NumbersBeyondADoubleAreRefused) {
  for (std::string text : {std::string("1e400"), std::string("-1e400"), std::string("[1, 2e309]"),
                           std::string(R"({"v":)") + std::string(10'000, '9') + "}"}) {
    SCOPED_TRACE(text.substr(0, 20));
    auto r = parse_json_checked(text, 0);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "number out of range");
  }
  EXPECT_TRUE(parse_json_checked("[1e308, -1e-400, 18446744073709551615]", 0).ok());
}

}  // namespace
}  // namespace vuzi
