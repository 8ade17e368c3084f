/*
 * Lowers the soft descriptor limit to 256, calls raise_descriptor_limit, and checks that the soft
 * limit then equals the unchanged hard limit.
 */
#include "common/descriptors.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

namespace vuzi {
namespace {

TEST(DescriptorLimit, TheSoftLimitIsRaisedToTheHardOne) {
  rlimit lim{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &lim), 0);
  // Unlimited or low hard limits leave nothing to test.
  if (lim.rlim_max == RLIM_INFINITY || lim.rlim_max <= 256) GTEST_SKIP() << "no finite hard limit above 256 here";
  rlimit low = lim;
  low.rlim_cur = 256;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  raise_descriptor_limit();
  rlimit now{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &now), 0);
  EXPECT_EQ(now.rlim_cur, lim.rlim_max);
  EXPECT_EQ(now.rlim_max, lim.rlim_max);
}

}  // namespace
}  // namespace vuzi
