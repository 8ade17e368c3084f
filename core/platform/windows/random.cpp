/*
 * Fills a buffer from the system-preferred generator through BCryptGenRandom, at most 1 MiB per
 * call.
 */
#include <windows.h>
#include <bcrypt.h>

#include "common/random.hpp"

namespace vuzi {

void fill_random(void* out, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(out);
  while (size > 0) {
    const ULONG chunk = ULONG(size > 1u << 20 ? 1u << 20 : size);
    // A failed call retries the same chunk.
    if (BCryptGenRandom(nullptr, bytes, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) continue;
    bytes += chunk;
    size -= chunk;
  }
}

}  // namespace vuzi
