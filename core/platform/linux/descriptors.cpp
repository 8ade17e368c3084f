#include "common/descriptors.hpp"

#include <sys/resource.h>

namespace vuzi {

void raise_descriptor_limit() {
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == lim.rlim_max) return;
  // An unlimited hard limit still has the kernel's ceiling (fs.nr_open).
  lim.rlim_cur = lim.rlim_max == RLIM_INFINITY ? rlim_t(1) << 20 : lim.rlim_max;
  if (setrlimit(RLIMIT_NOFILE, &lim) != 0 && lim.rlim_max == RLIM_INFINITY) {
    lim.rlim_cur = 65536;
    setrlimit(RLIMIT_NOFILE, &lim);
  }
}

}  // namespace vuzi
