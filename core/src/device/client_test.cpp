/*
 * Table-driven checks of two text helpers: status_text prefixes the code to its phrase or to an
 * unknown marker, and lossy_utf8 keeps valid text and replaces bad bytes.
 */
#include "device/client.hpp"

#include <gtest/gtest.h>

namespace vuzi::device {
namespace {

TEST(StatusText, StandardPhrases) {
  EXPECT_EQ(status_text(404), "404 Not Found");
  EXPECT_EQ(status_text(500), "500 Internal Server Error");
  EXPECT_EQ(status_text(300), "300 Multiple Choices");
  EXPECT_EQ(status_text(401), "401 Unauthorized");
  // Codes with no standard phrase keep the number in front.
  EXPECT_EQ(status_text(299), "299 <unknown status code>");
  EXPECT_EQ(status_text(599), "599 <unknown status code>");
}

TEST(LossyUtf8, ReplacesInvalidSequences) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"\xD0\x94\xD1\x80\xD0\xBE\xD0\xBD", "\xD0\x94\xD1\x80\xD0\xBE\xD0\xBD"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"a\xE2\x82", "a\xEF\xBF\xBD"},                      // truncated sequence at the end
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate half
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},            // overlong
  };
  // A truncated tail gets one replacement; surrogate and overlong bytes get one each.
  for (const auto& c : cases) EXPECT_EQ(lossy_utf8(c.in), c.out);
}

}  // namespace
}  // namespace vuzi::device
