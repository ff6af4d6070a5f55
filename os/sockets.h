// What a watch over a network connection needs of the system's sockets: how
// much a socket has moved, and shutting it down from another thread so that
// whatever waits on it wakes with an error. One file per system:
// posix/sockets.cpp, windows/sockets.cpp. Thread-safe.
#pragma once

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

}  // namespace marksend
