/*
 * Finds this process's connected sockets by listing /proc/self/fd and reading each descriptor's
 * local and peer address. It shuts down those whose local port matches and whose peer port matches
 * or is the wildcard. Only shutdown is called, so the descriptors stay open for the threads that
 * own them.
 */
#include "ConnectionDropper.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>

namespace platform {

namespace {

// Reads the port from an IPv4 or IPv6 address in host byte order. Any other family, such as a Unix
// socket, yields -1, which no real local port can equal.
int portOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    }
    return -1;
}

}  // namespace

int dropConnections(int localPort, int remotePort) {
    // The server library does not hand its sockets to request handlers; a connection is found
    // among the process's descriptors by its two port numbers, which identify it on loopback.
    DIR* directory = opendir("/proc/self/fd");
    if (directory == nullptr) {
        return 0;
    }
    int dropped = 0;
    while (const dirent* entry = readdir(directory)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Skips "." and "..", which do not parse fully as numbers, and skips the descriptor that
        // opendir holds for this listing.
        if (end == entry->d_name || *end != '\0' || fd == dirfd(directory)) {
            continue;
        }
        sockaddr_storage local{};
        sockaddr_storage peer{};
        socklen_t localLength = sizeof local;
        socklen_t peerLength = sizeof peer;
        if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &localLength) !=
                0 ||
            getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peerLength) !=
                0) {
            continue;
        }
        if (portOf(local) == localPort &&
            (remotePort == kAnyPeerPort || portOf(peer) == remotePort)) {
            ::shutdown(static_cast<int>(fd), SHUT_RDWR);
            ++dropped;
        }
    }
    closedir(directory);
    return dropped;
}

}  // namespace platform
