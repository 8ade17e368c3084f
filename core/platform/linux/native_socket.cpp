/*
 * True only when a non-blocking peek finds no data; pending bytes, a closed peer or errors give
 * false.
 */
#include "common/native_socket.hpp"

#include <sys/socket.h>

#include <cerrno>

namespace vuzi {

bool native_socket_idle(NativeSocket socket) {
  char byte;
  const ssize_t n = ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

}  // namespace vuzi
