#include "common/native_socket.hpp"

#include <winsock2.h>

namespace vuzi {

bool native_socket_idle(NativeSocket socket) {
  // Readable means an unasked-for answer or the peer's close; neither leaves it usable.
  WSAPOLLFD entry{};
  entry.fd = socket;
  entry.events = POLLRDNORM;
  return ::WSAPoll(&entry, 1, 0) == 0;
}

}  // namespace vuzi
