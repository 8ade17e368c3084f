/*
 * Table-driven GoogleTest cases fix the settings module's behaviour: the settings-file line rules
 * and round trip, camera-state extraction, held-back names, the fingerprint, schema parsing
 * through to serialized JSON, and camera-profile path segments. Each table loop uses SCOPED_TRACE
 * with the input, so a failing row names itself. Schema results are compared as
 * boost::json::serialize text, so member order and where nulls appear are part of what is checked.
 */
#include "settings/settings.hpp"

#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

namespace vuzi::settings {
namespace {

TEST(SettingsFile, LineRules) {
  // The rows cover a repeated name keeping its last value, and quote stripping only when both ends
  // are quotes and the value is at least two long, so a lone quote stays. They also cover
  // comments, lines without '=', CRLF endings and a final line with no newline.
  struct Case {
    const char* text;
    SettingsMap want;
  } cases[] = {
      {"a=1\nb=2\na=3\n", {{"a", "3"}, {"b", "2"}}},
      {"name = \"two words\"", {{"name", "two words"}}},
      {"e=\"\"", {{"e", ""}}},
      {"q=\"", {{"q", "\""}}},
      {"q=\"open", {{"q", "\"open"}}},
      {"q=x\"", {{"q", "x\""}}},
      {"q=\"\"\"", {{"q", "\""}}},
      {"q=\"a\\\"b\"", {{"q", "a\\\"b"}}},  // nothing inside is unescaped
      {"# comment=1\n  #x=2\nno equals\n", {}},
      {"=v", {{"", "v"}}},
      {"k=a=b", {{"k", "a=b"}}},
      {"  k  =  v  \r\nw=1\r\n", {{"k", "v"}, {"w", "1"}}},
      {"\xC2\xA0k=v\xE2\x80\x83", {{"k", "v"}}},  // Unicode white space trims too
      {"", {}},
      {"\n\n\r\n", {}},
      {"last=no newline", {{"last", "no newline"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_settings_file(c.text), c.want);
  }
}

TEST(SettingsFile, BodyOrderAndCameraLeftOut) {
  SettingsMap m{{"b", "2"}, {"a", "x=y"}, {"camera.profile", "day"}, {"Z", "cap"}};
  // Byte-wise order puts "Z" (0x5A) before "a" (0x61). The camera profile is dropped, and a value
  // containing '=' survives a round trip.
  EXPECT_EQ(settings_file_body(m), "Z=cap\na=x=y\nb=2\n");
  EXPECT_EQ(settings_file_body({{"camera.profile", "day"}}), "");
  EXPECT_EQ(parse_settings_file(settings_file_body({{"k", "a=b"}})), (SettingsMap{{"k", "a=b"}}));
}

TEST(SettingsFile, CameraState) {
  struct Case {
    const char* body;
    std::optional<std::string> want;
  } cases[] = {
      {R"({"camera":"day","locked":true})", "day"},
      {R"(["wide"])", "wide"},
      {R"({"camera":null})", std::nullopt},
      {R"({"camera":5})", std::nullopt},
      {R"({"camera":"a","camera":"b"})", std::nullopt},
      {R"(["a","b"])", std::nullopt},
      {R"({"camera":"  "})", "  "},
      {"<html>", std::nullopt},
  };
  // A repeated "camera" key, a two-element array, a null or numeric camera and a non-JSON body all
  // give nothing; a blank camera string comes back untrimmed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(camera_from_camstate(c.body), c.want);
  }
}

TEST(HeldBack, Names) {
  struct Case {
    const char* name;
    bool held;
  } cases[] = {
      {"manage.hash", true},         {"manage.hash.old", true},     {"manage.hashes", false},
      {"manage.serial", true},       {"manage.uuid", true},         {"manage.uuid.x", true},
      {"manage.uuidx", false},       {"manage", false},             {"vision_gps.start_latitude", true},
      {"vision_gps.start_longitude.deg", true}, {"vision_gps.start", false}, {"Manage.hash", false},
      {"", false},
  };
  // "manage" and "vision_gps.start" are prefixes of held names rather than extensions of them, so
  // they stay shareable, and a capitalised "Manage.hash" is not held.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_held_back(c.name), c.held);
  }
  auto s = split_shareable({{"a", "1"}, {"manage.uuid", "u"}, {"manage.hash", "h"}, {"z", "2"}});
  EXPECT_EQ(s.shareable, (SettingsMap{{"a", "1"}, {"z", "2"}}));
  // held lists names in map order, not in input order.
  EXPECT_EQ(s.held, (std::vector<std::string>{"manage.hash", "manage.uuid"}));
}

TEST(Fingerprint, Table) {
  struct Case {
    SettingsMap map;
    const char* want;
  } cases[] = {
      {{}, "cbf29ce484222325"},
      {{{"manage.uuid", "u"}, {"manage.hash", "h"}}, "cbf29ce484222325"},  // all held back = empty
      {{{"a", "1"}}, nullptr},
  };
  // The nullptr row has no fixed expectation in the loop; its hash is computed by hand just below.
  for (const auto& c : cases)
    if (c.want) { EXPECT_EQ(settings_fingerprint(c.map), c.want); }
  // "a=1\n" by hand: FNV-1a 64 over 4 bytes.
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char b : std::string("a=1\n")) h = (h ^ b) * 0x100000001b3ull;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", (unsigned long long)h);
  EXPECT_EQ(settings_fingerprint({{"a", "1"}}), hex);
  // Held-back entries must not change the fingerprint, while a different value or an extra
  // empty-valued entry must.
  EXPECT_EQ(settings_fingerprint({{"a", "1"}, {"manage.serial", "s1"}}),
            settings_fingerprint({{"a", "1"}, {"manage.serial", "s2"}}));
  EXPECT_NE(settings_fingerprint({{"a", "1"}}), settings_fingerprint({{"a", "2"}}));
  EXPECT_NE(settings_fingerprint({{"a", "1"}}), settings_fingerprint({{"a", "1"}, {"b", ""}}));
  EXPECT_EQ(settings_fingerprint({{"x", "1"}}).size(), 16u);
}

TEST(Schema, Fields) {
  struct Case {
    const char* body;
    const char* want;  // serialized schema, or nullptr for an error
  } cases[] = {
      {R"({"a":{"label":"A","variants":{"z":"Z","b":"B"},"value":{"k":[1,null]},"other":1}})",
       R"({"a":{"label":"A","description":null,"value_type":null,"reference":null,"variants":{"b":"B","z":"Z"},"value":{"k":[1,null]}}})"},
      {R"({"a":["L","D","int","r",null,5]})",
       R"({"a":{"label":"L","description":"D","value_type":"int","reference":"r","variants":null,"value":5}})"},
      {R"({"a":["L","D","int","r",null]})", nullptr},
      {R"({"a":["L","D","int","r",null,5,6]})", nullptr},
      {R"({"a":{"label":5}})", nullptr},
      {R"({"a":{"variants":{"x":1}}})", nullptr},
      {R"({"a":{"label":"x","label":"y"}})", nullptr},
      {R"({"a":{"label":"x"},"a":{"label":"y"}})",
       R"({"a":{"label":"y","description":null,"value_type":null,"reference":null,"variants":null,"value":null}})"},
      {R"({"a":"text"})", nullptr},
      {R"({"a":null})", nullptr},
      {R"([])", nullptr},
      {R"({} trailing)", nullptr},
      {R"({})", R"({})"},
      {R"({"b":{},"a":{"value":null}})",
       R"({"a":{"label":null,"description":null,"value_type":null,"reference":null,"variants":null,"value":null},"b":{"label":null,"description":null,"value_type":null,"reference":null,"variants":null,"value":null}})"},
  };
  // The rows check that unknown members are ignored and variants are reordered by key. They also
  // check the six-element array form and wrong lengths, a non-string label or variant value, a
  // repeated member failing, a repeated setting name keeping its last field, non-object fields, a
  // non-object body or trailing text, and settings sorted by name.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto s = parse_schema(c.body);
    if (c.want) {
      ASSERT_TRUE(s.ok()) << s.error();
      EXPECT_EQ(boost::json::serialize(to_json(*s)), c.want);
    } else {
      EXPECT_FALSE(s.ok());
    }
  }
  // read_field has no such message, so this text comes from parse_json_checked.
  EXPECT_EQ(parse_schema(R"({"a":{"label":"x","label":"y"}})").error(), "duplicate field `label`");
}

TEST(CameraSegment, Encoding) {
  struct Case {
    const char* value;
    const char* segment;
  } cases[] = {
      {"/day/wide/", "day%2Fwide"},
      {"  day  ", "day"},
      {"a b?c#d%e", "a%20b%3Fc%23d%25e"},
      {"caf\xC3\xA9", "caf%C3%A9"},
      {" // ", ""},
  };
  // The cases show a '/' inside a profile encoded as %2F, space, '?', '#' and '%' encoded,
  // non-ASCII bytes encoded one by one in upper-case hex, and a value of only spaces and slashes
  // becoming empty.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(encode_path_segment(camera_profile_segment(c.value)), c.segment);
  }
}

}  // namespace
}  // namespace vuzi::settings
