/*
 * Checks verify_minisign against signatures made by the minisign tool. Prehashed and legacy
 * signatures verify, while changed data, another key's signature, damaged or non-base64 signatures
 * and unusable keys each fail with their own message. A bare key line is accepted as the key.
 */
#include "updater/minisign.hpp"

#include <gtest/gtest.h>

#include "updater/test_signing.hpp"

namespace vuzi::updater {
namespace {

std::span<const unsigned char> bytes(const std::string& s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

// Flips one character of the base64 line `line` (0-based) of a base64-wrapped file.
std::string corrupt_line(const std::string& file_b64, int line) {
  // Decodes with GLib, finds the start of the wanted line by counting newlines, swaps character 20
  // between A and B so that it always changes, then encodes the text again.
  gsize len = 0;
  guchar* raw = g_base64_decode(file_b64.c_str(), &len);
  std::string text(reinterpret_cast<char*>(raw), len);
  g_free(raw);
  std::size_t pos = 0;
  for (int i = 0; i < line; ++i) pos = text.find('\n', pos) + 1;
  text[pos + 20] = text[pos + 20] == 'A' ? 'B' : 'A';
  return testing::base64(text);
}

TEST(Minisign, VerifiesWhatTheToolSigns) {
  // other is a separate key pair with its own key id, so its signature fails the id check.
  testing::TestKey key, other;
  const std::string data = "new program \x7f\x00\x01 bytes";
  const std::string sig = key.sign(data);
  // Passing true adds -l, which gives a legacy signature over the raw data.
  const std::string legacy = key.sign(data, true);
  const std::string other_sig = other.sign(data);
  struct Case {
    const char* name;
    std::string data, signature, public_key;
    const char* message;  // nullptr: verifies
  } cases[] = {
      {"prehashed", data, sig, key.public_key(), nullptr},
      {"legacy", data, legacy, key.public_key(), nullptr},
      {"tampered data", data + "x", sig, key.public_key(), "the update signature does not match the download"},
      {"legacy tampered", "Xew" + data.substr(3), legacy, key.public_key(),
       "the update signature does not match the download"},
      {"other key's signature", data, other_sig, key.public_key(), "the update was signed with another key"},
      {"corrupt signature", data, corrupt_line(sig, 1), key.public_key(), nullptr},
      {"corrupt trusted comment signature", data, corrupt_line(sig, 3), key.public_key(),
       "the update signature does not match the download"},
      {"not base64", data, "%%%", key.public_key(), "the update signature is not valid"},
      {"empty key", data, sig, "", "the update signing key is not valid"},
      {"key is not a key", data, sig, testing::base64("untrusted comment: x\nAAAA\n"),
       "the update signing key is not valid"},
  };
  for (const auto& c : cases) {
    auto r = verify_minisign(bytes(c.data), c.signature, c.public_key);
    // This case is judged apart because the flipped character may break either decoding or the
    // match, and the two give different messages.
    if (std::string(c.name) == "corrupt signature") {
      // Either the signature no longer decodes or it no longer matches; never accepted.
      EXPECT_FALSE(r.ok()) << c.name;
      continue;
    }
    if (!c.message) {
      EXPECT_TRUE(r.ok()) << c.name << ": " << (r.ok() ? "" : r.error());
    } else {
      ASSERT_FALSE(r.ok()) << c.name;
      EXPECT_EQ(r.error(), c.message) << c.name;
    }
  }
}

TEST(Minisign, AcceptsTheBareKeyLine) {
  testing::TestKey key;
  const std::string data = "payload";
  gsize len = 0;
  guchar* raw = g_base64_decode(key.public_key().c_str(), &len);
  std::string file(reinterpret_cast<char*>(raw), len);
  g_free(raw);
  // 42 key bytes take 56 base64 characters, so this is the key line without its newline.
  const std::string line = file.substr(file.find('\n') + 1, 56);
  EXPECT_TRUE(verify_minisign(bytes(data), key.sign(data), line).ok());
}

}  // namespace
}  // namespace vuzi::updater
