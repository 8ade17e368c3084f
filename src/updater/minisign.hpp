#pragma once
// Verification of minisign (Ed25519) signatures, as written by `minisign -S`.
// The public key and the signature are given as the base64 text of the whole key file
// and of the whole .minisig file, the way update manifests carry them.
#include <span>
#include <string_view>

#include "common/result.hpp"

namespace vuzi::updater {

// Checks `data` against the signature and the public key: the key ids must match, the
// Ed25519 signature must verify (over the BLAKE2b-512 digest for prehashed "ED"
// signatures), and so must the global signature over the trusted comment.
Status verify_minisign(std::span<const unsigned char> data, std::string_view signature_b64,
                       std::string_view public_key_b64);

}  // namespace vuzi::updater
