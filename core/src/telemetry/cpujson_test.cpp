/*
 * Tests the strict telemetry reader. A table of texts fixes which value kinds each member takes
 * and which document shapes are refused. Single cases then check the values read, long escaped
 * strings, numbers too large for a double, the cost of skipping many unknown members, and the
 * deadline. Every check looks only at has_value() or at fields of the returned record.
 */
#include "telemetry/cpujson.hpp"

#include <gtest/gtest.h>
#include <time.h>

namespace vuzi::telemetry {
namespace {

// Numbers may be integers or use an exponent, but never strings or other kinds. Booleans refuse 0
// and 1. Null is taken for locked but refused for errors. A name given twice fails the answer,
// whether the reader knows it or not, while duplicates nested inside a skipped value pass.
// Anything other than a single object, or text after it, is refused.
TEST(CpuJson, AcceptedAndRejectedKinds) {
  struct Case {
    const char* text;
    bool accepted;
  } cases[] = {
      {R"({"battery_voltage":12})", true},
      {R"({"battery_voltage":"12.1"})", false},
      {R"({"battery_voltage":1.5e1})", true},
      {R"({"battery_voltage":true})", false},
      {R"({"battery_voltage":[1]})", false},
      {R"({"battery_voltage":{}})", false},
      {R"({"locked":1})", false},
      {R"({"locked":0})", false},
      {R"({"locked":null})", true},
      {R"({"locked":"true"})", false},
      {R"({"flight_mode":"LOITER"})", true},
      {R"({"flight_mode":5})", false},
      {R"({"build":false})", false},
      {R"({"errors":null})", false},
      {R"({"errors":[]})", true},
      {R"({"errors":["a",1]})", false},
      {R"({"errors":["a",null]})", false},
      {R"({"errors":["a",["b"]]})", false},
      {R"({"errors":"a"})", false},
      {R"({"notes":{"a":"b"}})", false},
      {R"({"roll":1,"roll":1})", false},
      {R"({"roll":1,"pitch":2,"roll":3})", false},
      {R"({"camera_fov":"wide"})", false},
      {R"({"compass":"N"})", false},
      {R"({"other":{"a":[1,{"b":null}],"c":{}},"yaw":90.5})", true},
      {R"({"other":1,"other":2})", false},
      {R"({"other":{"k":1,"k":2}})", true},  // inside a skipped value the reader does not look
      {R"({"yaw":1} x)", false},
      {R"({"yaw":1}})", false},
      {R"([{"yaw":1}])", false},
      {R"("text")", false},
      {"42", false},
      {"null", false},
      {"", false},
      {"{ \n }", true},
      {R"({"yaw":)", false},
      {R"({"yaw":1,})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // One loop runs every case, so the trace names the text that failed.
    EXPECT_EQ(parse_cpujson(c.text).has_value(), c.accepted);
  }
}

TEST(CpuJson, ValuesAreRead) {
  auto r = parse_cpujson(R"({"battery_voltage":12,"yaw":90.5,"locked":null,"flight_mode":"A\"B",
    "errors":["e1","e\u00e9"],"camera_valid":true,"build":" Sep 5 2025 "})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->battery_voltage, 12.0);
  EXPECT_EQ(r->yaw, 90.5);
  // A null member leaves its optional empty instead of failing the answer.
  EXPECT_FALSE(r->locked.has_value());
  EXPECT_EQ(r->flight_mode, "A\"B");
  EXPECT_EQ(r->errors, (std::vector<std::string>{"e1", "e\xC3\xA9"}));
  // List members that were not sent come back as empty vectors, not as failures.
  EXPECT_TRUE(r->warnings.empty());
  EXPECT_TRUE(r->notes.empty());
  EXPECT_EQ(r->camera_valid, true);
  // The reader keeps the spaces around build; it does not trim.
  EXPECT_EQ(r->build, " Sep 5 2025 ");
  EXPECT_FALSE(r->battery_percent.has_value());
}

TEST(CpuJson, LongEscapedTextsSurvive) {
  // Long strings with escapes reach the reader in several parts.
  std::string long_text(9000, 'a');
  long_text += "\\n";
  long_text += std::string(9000, 'b');
  auto r = parse_cpujson(R"({"build":")" + long_text + R"(","errors":[")" + long_text + R"("]})");
  ASSERT_TRUE(r);
  ASSERT_TRUE(r->build);
  // 9000 + 1 + 9000 = 18001: the two-character escape becomes one byte, at index 9000.
  EXPECT_EQ(r->build->size(), 18001u);
  EXPECT_EQ((*r->build)[9000], '\n');
  ASSERT_EQ(r->errors.size(), 1u);
  // The same text inside the errors array must decode identically.
  EXPECT_EQ(r->errors[0], *r->build);
}

}  // namespace
}  // namespace vuzi::telemetry

namespace vuzi::telemetry {
namespace {

TEST(CpuJson, NumbersBeyondADoubleMakeTheAnswerUnusable) {
  // They would read as infinity, which no answer can carry.
  for (std::string text : {std::string(R"({"cpu_temp":1e400})"), std::string(R"({"roll":-1e400})"),
                           std::string(R"({"yaw":)") + std::string(10'000, '9') + "}"}) {
    // Only the first 24 characters are traced, because the third text is over 10,000 bytes long.
    SCOPED_TRACE(text.substr(0, 24));
    EXPECT_FALSE(parse_cpujson(text));
  }
  // In a member this program skips, any well-formed number is fine.
  EXPECT_TRUE(parse_cpujson(R"({"vendor":1e400,"yaw":1})"));
}

// Builds an object whose first member is yaw, followed by n distinct members set to 0. For
// example, n = 2 gives {"yaw":90.5,"x0":0,"x1":0}.
std::string with_unknown_members(std::size_t n) {
  std::string s = R"({"yaw":90.5)";
  for (std::size_t i = 0; i < n; ++i) s += ",\"x" + std::to_string(i) + "\":0";
  return s + "}";
}

TEST(CpuJson, ManyUnknownMembersCostLittleToRead) {
  // 160,000 distinct names the reader skips: comparing each with every earlier one took
  // about 20 CPU-seconds, while the poll's whole limit is 4 s.
  const std::string text = with_unknown_members(160'000);
  timespec a{}, b{};
  // Thread CPU time is measured, not wall time, so waiting on a loaded machine does not count
  // against the 1 s bound.
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
  auto r = parse_cpujson(text);
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->yaw, 90.5);
  EXPECT_LT(double(b.tv_sec - a.tv_sec) + double(b.tv_nsec - a.tv_nsec) / 1e9, 1.0);
  std::string repeated = with_unknown_members(3);
  // Replacing the closing brace with a comma and appending "x1":1 repeats a skipped name, and that
  // must still reject the answer.
  repeated.back() = ',';
  EXPECT_FALSE(parse_cpujson(repeated + R"("x1":1})"));  // a skipped name given twice
}

TEST(CpuJson, ReadingStopsAtTheDeadline) {
  // A deadline equal to the current time has passed once the reader checks it, so 50,000 members
  // cannot be read in time.
  EXPECT_FALSE(parse_cpujson(with_unknown_members(50'000), std::chrono::steady_clock::now()));
}

}  // namespace
}  // namespace vuzi::telemetry
