#pragma once

namespace platform {

/// Stands for any peer port in dropConnections().
constexpr int kAnyPeerPort = -1;

/// Cuts the TCP connections of this process's loopback sockets between local port `localPort`
/// and peer port `remotePort` (every peer with kAnyPeerPort), so the peers see them end without
/// any reply. The sockets are shut down, not closed: the server threads that own them still
/// close them, so their descriptors cannot be reused under those threads. Returns how many
/// connections were cut.
int dropConnections(int localPort, int remotePort);

}  // namespace platform
