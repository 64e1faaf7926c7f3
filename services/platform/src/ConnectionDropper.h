#pragma once

namespace platform {

/// Cuts the TCP connection between local port `localPort` and peer port `remotePort` on this
/// process's loopback sockets, so the peer sees the connection end without any reply. The socket
/// is shut down, not closed: the server thread that owns it still closes it, so its descriptor
/// cannot be reused under that thread. Returns false when no such socket was found.
bool dropConnection(int localPort, int remotePort);

}  // namespace platform
