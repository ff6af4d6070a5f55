#include "os/sockets.h"

#include <winsock2.h>

namespace marksend {

// Not asked of Windows (whose SIO_TCP_INFO came with Windows 10 1703): a
// watch goes by the progress its owner reports.
std::optional<std::uint64_t> SocketTraffic(SocketHandle) { return std::nullopt; }

void ShutDownSocket(SocketHandle socket) { shutdown(static_cast<SOCKET>(socket), SD_BOTH); }

}  // namespace marksend
