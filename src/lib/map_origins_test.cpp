/*
 * Checks the map-origin code by its outputs. A table of URLs covers what checked_origin must
 * normalise or refuse, and the build's own origins must pass that check. The order of environment,
 * settings file and build is tested with a temporary data folder. The last test covers the meta
 * elements inject_map_origins writes into a page's head.
 */
#include "lib/map_origins.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "lib/service_url.hpp"

namespace vuzi::app {
namespace {

// One row of the table: an input URL and the exact origin expected, where a null want means the
// input must be refused.
struct OriginCase {
  const char* in;
  const char* want;  // nullptr: refused
};

class CheckedOrigin : public ::testing::TestWithParam<OriginCase> {};

// For a refused row, the streamed *got is evaluated only when the expectation fails, to show the
// value that was wrongly accepted.
TEST_P(CheckedOrigin, Table) {
  auto got = checked_origin(GetParam().in);
  if (!GetParam().want) {
    EXPECT_FALSE(got) << *got;
  } else {
    ASSERT_TRUE(got) << GetParam().in;
    EXPECT_EQ(*got, GetParam().want);
  }
}

// The accepted rows cover a trailing "/", an upper-case scheme and host with a port, an IPv4
// address and a bracketed IPv6 literal. The refused rows cover a path, a query, a fragment, user
// info, percent escapes, policy punctuation, another scheme, a bare host, a data URL and the empty
// string.
INSTANTIATE_TEST_SUITE_P(
    Origins, CheckedOrigin,
    ::testing::Values(OriginCase{"https://tiles.openfreemap.org", "https://tiles.openfreemap.org"},
                      OriginCase{"https://tiles.example.org/", "https://tiles.example.org"},
                      OriginCase{"HTTP://Tiles.Example.ORG:8080", "http://tiles.example.org:8080"},
                      OriginCase{"http://10.0.0.5:8080/", "http://10.0.0.5:8080"},
                      OriginCase{"http://[::1]:9000", "http://[::1]:9000"},
                      OriginCase{"https://tiles.example.org/styles", nullptr},
                      OriginCase{"https://tiles.example.org/?x", nullptr},
                      OriginCase{"https://tiles.example.org/#x", nullptr},
                      OriginCase{"https://u:p@tiles.example.org", nullptr},
                      OriginCase{"https://tiles%2eexample.org", nullptr},
                      OriginCase{"https://a.example; script-src *", nullptr},
                      OriginCase{"ftp://tiles.example.org", nullptr}, OriginCase{"tiles.example.org", nullptr},
                      OriginCase{"data:text/plain,x", nullptr}, OriginCase{"", nullptr}));

// The build's origins must already be in normalised form, because checked_origin has to return
// them unchanged.
TEST(MapOrigins, TheBuildsOwnAreUsable) {
  const auto built = built_map_origins();
  EXPECT_EQ(checked_origin(built.street), built.street);
  EXPECT_EQ(checked_origin(built.satellite), built.satellite);
}

TEST(MapOrigins, EnvironmentThenSettingsFileThenTheBuild) {
  // mkdtemp replaces the XXXXXX in place, so tmpl then holds the new folder's path.
  char tmpl[] = "/tmp/vuzi-map-origins-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::filesystem::path folder(tmpl);
  // Both variables are cleared first, so values from the surrounding environment cannot decide the
  // first expectations.
  unsetenv("VUZI_MAP_STREET_ORIGIN");
  unsetenv("VUZI_MAP_SATELLITE_ORIGIN");
  const auto built = built_map_origins();
  EXPECT_EQ(configured_map_origins(folder), built);
  // With no data folder at all, only the build's values remain.
  EXPECT_EQ(configured_map_origins(std::nullopt), built);

  // The street value has a trailing "/" and comes back normalised. The satellite value is refused,
  // so the build's satellite origin stays.
  std::ofstream(folder / kSettingsFileName)
      << R"({"map_street_origin": "http://10.0.0.5:8080/", "map_satellite_origin": "not an origin"})";
  EXPECT_EQ(configured_map_origins(folder), (MapOrigins{"http://10.0.0.5:8080", built.satellite}));

  setenv("VUZI_MAP_SATELLITE_ORIGIN", "https://imagery.example", 1);
  setenv("VUZI_MAP_STREET_ORIGIN", "https://street.example/with/a/path", 1);  // refused: the file's holds
  // The environment wins for satellite, while the refused street variable leaves the file's value
  // in place.
  EXPECT_EQ(configured_map_origins(folder), (MapOrigins{"http://10.0.0.5:8080", "https://imagery.example"}));
  unsetenv("VUZI_MAP_STREET_ORIGIN");
  unsetenv("VUZI_MAP_SATELLITE_ORIGIN");

  // Overwriting the file with a number where a string is expected leaves no usable street value,
  // and the now missing satellite member also falls back to the build.
  std::ofstream(folder / kSettingsFileName) << R"({"map_street_origin": 5})";
  EXPECT_EQ(configured_map_origins(folder), built);
  std::filesystem::remove_all(folder);
}

TEST(MapOrigins, HandedToThePageInItsHead) {
  EXPECT_EQ(inject_map_origins("<html><head><title>x</title></head></html>", {"https://s.example", "http://10.0.0.5:8080"}),
            "<html><head><meta name=\"vuzi-map-street-origin\" content=\"https://s.example\">"
            "<meta name=\"vuzi-map-satellite-origin\" content=\"http://10.0.0.5:8080\"><title>x</title></head></html>");
}

}  // namespace
}  // namespace vuzi::app
