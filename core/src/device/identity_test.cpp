/*
 * Table-driven test of hardware_key_from_body: a null expected key means the body must be
 * rejected, otherwise the lower-cased key must come out.
 */
#include "device/identity.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace vuzi::device {
namespace {

using vuzi::testing::answer;
using vuzi::testing::FakeClient;
using vuzi::testing::run_sync;
using vuzi::testing::transport_error;

TEST(HardwareKey, BodyRules) {
  struct Case {
    const char* body;
    const char* key;
  } cases[] = {
      {"0123456789abcdef0123456789ABCDEF", "0123456789abcdef0123456789abcdef"},
      {"  0123456789ABCDEF0123456789ABCDEF\r\n", "0123456789abcdef0123456789abcdef"},
      {"0123456789abcdef0123456789abcde", nullptr},    // 31
      {"0123456789abcdef0123456789abcdef0", nullptr},  // 33
      {"0123456789abcdef0123456789abcdeg", nullptr},
      {"0123456789abcdef 123456789abcdef", nullptr},
      {"<html>0123456789abcdef0123456789abcdef</html>", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    // Names the body in any failure message, since every case runs in one test.
    SCOPED_TRACE(c.body);
    auto k = hardware_key_from_body(c.body);
    if (c.key) {
      // Stops the case before dereferencing an empty result.
      ASSERT_TRUE(k);
      EXPECT_EQ(*k, c.key);
    } else {
      EXPECT_FALSE(k);
    }
  }
}

}  // namespace
}  // namespace vuzi::device
