#include "common/descriptors.hpp"

namespace vuzi {

// Sockets on Windows are kernel handles with no per-process limit to raise.
void raise_descriptor_limit() {}

}  // namespace vuzi
