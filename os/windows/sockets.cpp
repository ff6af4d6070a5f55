#include "os/sockets.h"

#include <winsock2.h>

namespace marksend {

// Not asked of Windows (whose SIO_TCP_INFO came with Windows 10 1703): a
// watch goes by the progress its owner reports.
std::optional<std::uint64_t> SocketTraffic(SocketHandle) { return std::nullopt; }

void ShutDownSocket(SocketHandle socket) { shutdown(static_cast<SOCKET>(socket), SD_BOTH); }

void CloseSocketAfterPeer(SocketHandle socket, std::chrono::milliseconds limit) {
  const auto s = static_cast<SOCKET>(socket);
  shutdown(s, SD_SEND);
  const auto until = std::chrono::steady_clock::now() + limit;
  char dropped[4096];
  for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now()) {
    WSAPOLLFD entry{s, POLLRDNORM, 0};
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
    if (WSAPoll(&entry, 1, static_cast<INT>(wait)) <= 0 || recv(s, dropped, sizeof dropped, 0) <= 0) break;
  }
  closesocket(s);
}

}  // namespace marksend
