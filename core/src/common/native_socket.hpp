#pragma once
// The system's own handle of a TCP socket, for what the runtime does not offer: asking an
// idle kept connection whether it is still usable.
#include <boost/asio/ip/tcp.hpp>

namespace vuzi {

// The system's own type (a descriptor on Linux, a SOCKET on Windows), which the sockets'
// native_handle_type converts to and from on both.
using NativeSocket = boost::asio::detail::socket_type;

// Open, and nothing unasked-for (not even the peer's close) waiting on it. Never blocks.
bool native_socket_idle(NativeSocket socket);

}  // namespace vuzi
