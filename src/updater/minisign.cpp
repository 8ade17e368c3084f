/*
 * Verifies minisign signatures with libsodium. The key setting and the .minisig file each arrive
 * as base64 of the whole file; each is decoded and split into lines, and its inner base64 lines
 * are decoded again. The key id in the signature must match the key's, the Ed25519 signature must
 * verify over the data or its BLAKE2b digest, and the global signature must verify over the
 * signature followed by the trusted comment.
 */
#include "updater/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace vuzi::updater {
namespace {

std::optional<std::vector<unsigned char>> from_base64(std::string_view text) {
  // Allows three bytes for every four characters, plus slack; whitespace in the input only makes
  // the buffer larger than needed.
  std::vector<unsigned char> out(text.size() * 3 / 4 + 3);
  size_t len = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \r\n\t", &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  // The decoder stops at the first character it cannot use, so requiring end to reach the end of
  // the text refuses trailing junk.
  if (end != text.data() + text.size()) return std::nullopt;
  out.resize(len);
  return out;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  // A final newline adds no empty line: "a\nb\n" gives "a" and "b".
  while (!text.empty()) {
    auto nl = text.find('\n');
    auto line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

struct PublicKey {
  std::array<unsigned char, 8> id;
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key;
};

std::optional<PublicKey> read_public_key(std::string_view file_b64) {
  // The setting is the whole key file in base64; the bare key line is accepted too.
  std::string_view key_line = file_b64;
  std::string text;
  // If the setting decodes to a key file, the file's second line is the key; otherwise the setting
  // itself is taken as the key line.
  if (auto file = from_base64(file_b64)) {
    text.assign(file->begin(), file->end());
    if (text.starts_with("untrusted comment:")) {
      auto lines = lines_of(text);
      key_line = lines.size() > 1 ? lines[1] : std::string_view();
    }
  }
  auto raw = from_base64(key_line);
  // A key is the algorithm bytes "Ed", an 8-byte key id and a 32-byte Ed25519 key, 42 bytes in
  // all.
  if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd') return std::nullopt;
  PublicKey pk;
  std::copy(raw->begin() + 2, raw->begin() + 10, pk.id.begin());
  std::copy(raw->begin() + 10, raw->end(), pk.key.begin());
  return pk;
}

}  // namespace

Status verify_minisign(std::span<const unsigned char> data, std::string_view signature_b64,
                       std::string_view public_key_b64) {
  // sodium_init also succeeds when the library is already initialized, so every verification can
  // call it.
  if (sodium_init() < 0) return fail("the signature check is not available");
  auto pk = read_public_key(public_key_b64);
  if (!pk) return fail("the update signing key is not valid");

  auto sig_file = from_base64(signature_b64);
  if (!sig_file) return fail("the update signature is not valid");
  const std::string sig_text(sig_file->begin(), sig_file->end());
  auto lines = lines_of(sig_text);
  if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with("trusted comment: "))
    return fail("the update signature is not valid");
  auto sig = from_base64(lines[1]);
  auto global_sig = from_base64(lines[3]);
  // The signature line holds 2 algorithm bytes, the 8-byte key id and a 64-byte signature, 74
  // bytes in all; the global signature is a bare 64-byte signature.
  if (!sig || sig->size() != 74 || !global_sig || global_sig->size() != crypto_sign_BYTES)
    return fail("the update signature is not valid");

  const bool prehashed = (*sig)[0] == 'E' && (*sig)[1] == 'D';
  const bool legacy = (*sig)[0] == 'E' && (*sig)[1] == 'd';
  if (!prehashed && !legacy) return fail("the update signature is not valid");
  // The ids are compared before any signature is checked, so a signature from another key gets its
  // own message.
  if (!std::equal(pk->id.begin(), pk->id.end(), sig->begin() + 2))
    return fail("the update was signed with another key");

  const unsigned char* signature = sig->data() + 10;
  int verified;
  if (prehashed) {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest;
    // Prehashed signatures cover the unkeyed 64-byte BLAKE2b digest of the data.
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    verified = crypto_sign_verify_detached(signature, digest.data(), digest.size(), pk->key.data());
  } else {
    verified = crypto_sign_verify_detached(signature, data.data(), data.size(), pk->key.data());
  }
  if (verified != 0) return fail("the update signature does not match the download");

  // The trusted comment is signed together with the signature itself.
  const std::string_view comment = lines[2].substr(std::string_view("trusted comment: ").size());
  std::vector<unsigned char> global(signature, signature + crypto_sign_BYTES);
  global.insert(global.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(global_sig->data(), global.data(), global.size(), pk->key.data()) != 0)
    return fail("the update signature does not match the download");
  return success();
}

}  // namespace vuzi::updater
