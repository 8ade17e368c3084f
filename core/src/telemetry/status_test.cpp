/*
 * Tests the rules that turn a CpuJson telemetry record into the status values the page shows and
 * into the ok outcome JSON. Each table case sets only the record fields a rule reads and compares
 * the whole result struct, so any change in what a rule reads or fills shows up here.
 */
#include "telemetry/status.hpp"

#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

namespace vuzi::telemetry {
namespace {

constexpr auto none = std::nullopt;

// In these cases a voltage of 0.3 or 1.0 detaches the pack and drops every value. With no voltage,
// a nonzero percent attaches it, while zero percent or a current alone do not.
TEST(StatusRules, BatteryPack) {
  struct Case {
    std::optional<double> v, p, a;
    Battery want;
  } cases[] = {
      {12.4, none, none, {true, none, 12.4, none}},
      {12.4, 80, 1.5, {true, 80, 12.4, 1.5}},
      {0.3, 80, 1.2, {false, none, none, none}},
      {1.0, 80, none, {false, none, none, none}},
      {none, 50, 1.2, {true, 50, none, 1.2}},
      {none, 0, none, {false, none, none, none}},
      {none, none, 1.2, {false, none, none, none}},
      {none, none, none, {none, none, none, none}},
  };
  for (const auto& c : cases) {
    CpuJson r;
    r.battery_voltage = c.v;
    r.battery_percent = c.p;
    r.battery_current = c.a;
    EXPECT_EQ(battery_of(r), c.want);
  }
}

// A fix needs gps_present true and both GPS coordinates. A GPS latitude of 0.00005 falls back to
// the visual position with predicted set.
TEST(StatusRules, Position) {
  struct Case {
    std::optional<bool> gps_present;
    std::optional<double> glat, glon, vlat, vlon;
    Position want;
  } cases[] = {
      {true, 47.1, 8.5, 1.0, 1.0, {47.1, 8.5, false}},
      {true, 0.00005, 8.5, 47.2, 8.6, {47.2, 8.6, true}},
      {none, 47.1, 8.5, none, none, {none, none, false}},
      {false, 47.1, 8.5, none, 8.6, {none, none, false}},
      {true, -47.1, -8.5, none, none, {-47.1, -8.5, false}},
      {true, 47.1, none, 0.00001, 8.6, {none, none, false}},
  };
  for (const auto& c : cases) {
    CpuJson r;
    r.gps_present = c.gps_present;
    r.gps_lat = c.glat;
    r.gps_lon = c.glon;
    r.vis_lat = c.vlat;
    r.vis_lon = c.vlon;
    EXPECT_EQ(position_of(r), c.want);
  }
}

TEST(StatusRules, AltitudeAndCamera) {
  CpuJson r;
  r.baro_height = 10;
  EXPECT_EQ(altitude_of(r), 10.0);
  r.lidar_active = true;
  EXPECT_EQ(altitude_of(r), std::nullopt);  // the barometer is not used while the rangefinder is
  r.lidar_height = 2.5;
  EXPECT_EQ(altitude_of(r), 2.5);
  r.lidar_active = false;
  EXPECT_EQ(altitude_of(r), 10.0);

  // Streaming needs camera_valid true and a nonzero width.
  r.camera_valid = true;
  r.camera_width = 0;
  r.camera_height = 480;
  EXPECT_FALSE(camera_streaming_of(r));
  r.camera_width = 640;
  EXPECT_TRUE(camera_streaming_of(r));
  r.camera_valid = none;
  EXPECT_FALSE(camera_streaming_of(r));
}

// In these cases a bracketed tag wins, a month-day-year prefix is dropped only before a time word
// with a colon, and an ISO date followed by a space is dropped with its dashes; otherwise the
// whole text is the tag. February 31 passes as a date, but day 32 and year 1999 do not.
TEST(StatusRules, BuildTagAndDate) {
  struct Case {
    const char* build;
    const char* tag;
    const char* date;
  } cases[] = {
      {"Sep  5 2025 12:00:00 [board-7]", "board-7", "2025-09-05"},
      {"Sep 15 2025 12:34:56 board7", "board7", "2025-09-15"},
      {"Sep 15 2025 12:34:56 rel candidate  2", "rel candidate 2", "2025-09-15"},
      {"SEP 15 2025 12:34:56 x", "x", nullptr},
      {"2025-09-15 - rel", "rel", "2025-09-15"},
      {"2025-09-15", "2025-09-15", "2025-09-15"},
      {"Sep 15 2025", "Sep 15 2025", "2025-09-15"},
      {"Feb 31 2025 x", "Feb 31 2025 x", "2025-02-31"},
      {"Feb 32 2025 x", "Feb 32 2025 x", nullptr},
      {"Jan 1 1999", "Jan 1 1999", nullptr},
      {"Jan +1 +2100", "Jan +1 +2100", "2100-01-01"},
      {"Sep 256 2025 12:00 x", "Sep 256 2025 12:00 x", nullptr},  // 256 is no day and no byte
      {"Sep 15 65536 12:00 x", "Sep 15 65536 12:00 x", nullptr},
      {"Sep 15 2025 1200 x", "Sep 15 2025 1200 x", "2025-09-15"},  // time word without ":"
      {"  [ ]  ", nullptr, nullptr},
      {"x ] [", "x ] [", nullptr},
      {"a [b] c [ d ] e", "d", nullptr},
      {"", nullptr, nullptr},
      {"   ", nullptr, nullptr},
      {"2025-09-15 --  ", nullptr, "2025-09-15"},  // nothing left after the date and its dashes
      {"2025-09-15 - - x", "x", "2025-09-15"},
      {"2025/09/15 x", "2025/09/15 x", nullptr},
  };
  for (const auto& c : cases) {
    // Names the build text in any failure, since all cases share one loop.
    SCOPED_TRACE(c.build);
    auto tag = build_tag(c.build);
    auto date = build_date(c.build);
    // A null expectation stands for nullopt.
    if (c.tag) EXPECT_EQ(tag, std::string(c.tag));
    else EXPECT_EQ(tag, std::nullopt);
    if (c.date) EXPECT_EQ(date, std::string(c.date));
    else EXPECT_EQ(date, std::nullopt);
  }
}

// The exact serialised text pins the member order, so reordering members in status_outcome fails
// here.
TEST(StatusOutcome, EmptyAnswerAndMemberOrder) {
  auto v = status_outcome(nullptr, true);
  EXPECT_EQ(boost::json::serialize(v),
            R"({"kind":"ok","reporting":false,"build":null,"build_tag":null,"pack_attached":null,)"
            R"("battery_pct":null,"battery_v":null,"current_a":null,"cpu_pct":null,"temp_c":null,)"
            R"("free_gb":null,"altitude_m":null,"climb_ms":null,"roll_deg":null,"pitch_deg":null,)"
            R"("heading_deg":null,"flight_mode":null,"build_date":null,"mavlink":false,"sd_locked":null,)"
            R"("password_set":true,"camera":false,"camera_streaming":false,"lat":null,"lng":null,)"
            R"("predicted":false,"errors":[],"warnings":[],"notes":[]})");
}

TEST(StatusOutcome, RecordValuesAreCopied) {
  CpuJson r;
  r.cpu_usage = 12.5;
  r.cpu_temp = 55;
  r.mavlink_live = true;
  r.locked = false;
  // The surrounding spaces show that build is copied untrimmed while build_tag comes from the
  // trimmed text.
  r.build = " Sep 15 2025 12:34:56 board7 ";
  r.errors = {"e"};
  auto v = status_outcome(&r, std::nullopt).as_object();
  EXPECT_EQ(v["reporting"], true);
  EXPECT_EQ(v["cpu_pct"], 12.5);
  EXPECT_EQ(v["temp_c"], 55.0);
  EXPECT_EQ(v["mavlink"], true);
  EXPECT_EQ(v["sd_locked"], false);
  // An absent password state is written as null, not false.
  EXPECT_EQ(v["password_set"], nullptr);
  EXPECT_EQ(v["build"], " Sep 15 2025 12:34:56 board7 ");  // exactly as received
  EXPECT_EQ(v["build_tag"], "board7");
  // With no battery fields set, pack_attached stays unknown and is written as null.
  EXPECT_EQ(v["pack_attached"], nullptr);
  EXPECT_EQ(v["errors"].as_array().size(), 1u);
}

}  // namespace
}  // namespace vuzi::telemetry
