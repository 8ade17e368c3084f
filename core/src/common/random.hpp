#pragma once
// Bytes from the system's cryptographic random source (tokens, temporary names).
#include <cstddef>

namespace vuzi {

// Fills `size` bytes; waits for the source rather than giving weaker bytes.
void fill_random(void* out, std::size_t size);

}  // namespace vuzi
