#include "common/strict_json.hpp"

#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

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
