// What the upload needs of the system's sockets: how much a socket has moved,
// and shutting it down from another thread so that whatever waits on it
// wakes with an error (for a watch over a connection), and closing one
// without a reset. One file per system:
// posix/sockets.cpp, windows/sockets.cpp. Thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace marksend {

// A socket as the system numbers it (a file descriptor, a SOCKET).
using SocketHandle = std::uintptr_t;

// The bytes the peer has acknowledged plus those received on socket; nullopt
// where the system does not say.
std::optional<std::uint64_t> SocketTraffic(SocketHandle socket);

// Ends both directions of socket; the descriptor itself stays its owner's.
void ShutDownSocket(SocketHandle socket);

// Closes socket once the peer has read all that was sent and closed its
// side (or after limit): sends the end of this side first, then reads and
// drops what comes until the peer's end. Closed at once, a socket that gets
// bytes after it was closed is reset, and the reset can reach the peer
// before it has read what was sent to it.
void CloseSocketAfterPeer(SocketHandle socket, std::chrono::milliseconds limit);

}  // namespace marksend
