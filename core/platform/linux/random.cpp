/*
 * Fills the buffer from getrandom, looping until every byte is written, after short reads or
 * interruptions too.
 */
#include <sys/random.h>

#include <cerrno>

#include "common/random.hpp"

namespace vuzi {

void fill_random(void* out, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(out);
  std::size_t got = 0;
  while (got < size) {
    const auto n = getrandom(bytes + got, size - got, 0);
    if (n > 0) got += std::size_t(n);
  }
}

}  // namespace vuzi
