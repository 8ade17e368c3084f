#pragma once
// A connected TCP socket held as the system's bare handle while no runtime owns it (the
// device client's idle connections).
#include <boost/asio/ip/tcp.hpp>

namespace vuzi {

// The system's own type (a descriptor on Linux, a SOCKET on Windows), which the sockets'
// native_handle_type converts to and from on both.
using NativeSocket = boost::asio::detail::socket_type;
inline constexpr NativeSocket kNoNativeSocket = static_cast<NativeSocket>(-1);

void close_native_socket(NativeSocket socket);

// Open, and nothing unasked-for (not even the peer's close) waiting on it. Never blocks.
bool native_socket_idle(NativeSocket socket);

}  // namespace vuzi
