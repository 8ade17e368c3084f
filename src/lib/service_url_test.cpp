/*
 * Checks the service URL helpers. A parameterized table gives accepted and refused inputs for
 * checked_service_url, and further tests cover the origin of checked URLs, the order in which
 * configured_service_url consults the environment and the settings file, and the escaping and
 * placement done by inject_meta.
 */
#include "lib/service_url.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

namespace vuzi::app {
namespace {

struct UrlCase {
  const char* in;
  const char* want;  // nullptr: refused
};

class CheckedServiceUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(CheckedServiceUrl, Table) {
  auto got = checked_service_url(GetParam().in);
  if (!GetParam().want) {
    // The message, and so *got, is evaluated only when the expectation fails, that is when got
    // holds a value.
    EXPECT_FALSE(got) << *got;
  } else {
    ASSERT_TRUE(got) << GetParam().in;
    EXPECT_EQ(*got, GetParam().want);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Urls, CheckedServiceUrl,
    ::testing::Values(UrlCase{"http://127.0.0.1:8787", "http://127.0.0.1:8787"},
                      UrlCase{"https://ws.norvale.example/base/", "https://ws.norvale.example/base"},
                      UrlCase{"http://[::1]:8787/", "http://[::1]:8787"},
                      UrlCase{"ftp://ws.example", nullptr}, UrlCase{"https://user:pw@ws.example", nullptr},
                      UrlCase{"https://ws.example/?x=1", nullptr}, UrlCase{"https://ws.example/#f", nullptr},
                      UrlCase{"ws.example", nullptr}, UrlCase{"javascript:alert(1)", nullptr}, UrlCase{"", nullptr}));

TEST(ServiceUrl, OriginOfACheckedUrl) {
  EXPECT_EQ(url_origin("https://ws.norvale.example/base"), "https://ws.norvale.example");
  EXPECT_EQ(url_origin("http://[::1]:8787"), "http://[::1]:8787");
}

TEST(ServiceUrl, EnvironmentFirstThenTheSettingsFile) {
  char tmpl[] = "/tmp/vuzi-service-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::filesystem::path folder(tmpl);
  // Cleared first, since any value from the surrounding environment would be taken before the
  // file.
  unsetenv("VUZI_SERVICE_URL");
  EXPECT_FALSE(configured_service_url(folder));
  EXPECT_FALSE(configured_service_url(std::nullopt));
  std::ofstream(folder / kSettingsFileName) << R"({"service_url": "https://ws.example/"})";
  // The slash at the end of the file's value is trimmed.
  EXPECT_EQ(configured_service_url(folder), "https://ws.example");
  setenv("VUZI_SERVICE_URL", "http://10.1.2.3:8787", 1);
  EXPECT_EQ(configured_service_url(folder), "http://10.1.2.3:8787");
  setenv("VUZI_SERVICE_URL", "not a url", 1);
  // An unusable variable gives nothing rather than falling back to the file, which still holds a
  // valid URL.
  EXPECT_FALSE(configured_service_url(folder));
  unsetenv("VUZI_SERVICE_URL");
  // The file is overwritten; a number is not a string, so nothing is configured.
  std::ofstream(folder / kSettingsFileName) << R"({"service_url": 5})";
  EXPECT_FALSE(configured_service_url(folder));
  std::filesystem::remove_all(folder);
}

TEST(ServiceUrl, MetaInHeadWithTheValueEscaped) {
  EXPECT_EQ(inject_meta("<html><head></head></html>", "n", "<\"&'>"),
            "<html><head><meta name=\"n\" content=\"&lt;&quot;&amp;&#39;&gt;\"></head></html>");
  // Without a <head> tag the element goes before the whole page.
  EXPECT_EQ(inject_meta("<p>", "n", "v"), "<meta name=\"n\" content=\"v\"><p>");
}

}  // namespace
}  // namespace vuzi::app
