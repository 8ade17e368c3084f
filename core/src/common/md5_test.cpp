/*
 * Checks md5_hex against known digests, each compared as exact lower-case text.
 */
#include "common/md5.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vuzi {
namespace {

TEST(Md5, KnownDigests) {
  // With padding of at least nine bytes, 55 bytes is the longest input fitting one 64-byte block
  // and 56 needs two; 64 fills a block exactly and 119 is the longest fitting two.
  struct Case {
    std::string input;
    const char* digest;
  } cases[] = {
      // RFC 1321 test suite
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      // Lengths around the padding boundary, and UTF-8 bytes (values from md5sum).
      {std::string(55, 'x'), "04364420e25c512fd958a70738aa8f72"},
      {std::string(56, 'x'), "668a72d5ba17f08e62dabcafad6db14b"},
      {std::string(64, 'x'), "c1bb4f81d892b2d57947682aeb252456"},
      {std::string(119, 'x'), "ab347a5f68c8a443cfcddc633f12c24f"},
      {"\xC3\xA9t\xC3\xA9", "deaf6a1e9612a4d8c221e68ee23d58d2"},
  };
  for (const auto& c : cases) {
    // Names the input in any failure, since all cases share one loop.
    SCOPED_TRACE(c.input);
    EXPECT_EQ(md5_hex(c.input), c.digest);
  }
}

}  // namespace
}  // namespace vuzi
