// The kernel's tcp_info, which counts bytes; glibc's copy is older.
#include "os/sockets.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>

namespace marksend {

std::optional<std::uint64_t> SocketTraffic(SocketHandle socket) {
  tcp_info info{};
  socklen_t length = sizeof info;
  if (getsockopt(static_cast<int>(socket), IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
      length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
    return std::nullopt;
  return info.tcpi_bytes_acked + info.tcpi_bytes_received;
}

void ShutDownSocket(SocketHandle socket) { shutdown(static_cast<int>(socket), SHUT_RDWR); }

void CloseSocketAfterPeer(SocketHandle socket, std::chrono::milliseconds limit) {
  const int fd = static_cast<int>(socket);
  shutdown(fd, SHUT_WR);
  const auto until = std::chrono::steady_clock::now() + limit;
  char dropped[4096];
  for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now()) {
    pollfd entry{fd, POLLIN, 0};
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
    if (poll(&entry, 1, static_cast<int>(wait)) <= 0 || recv(fd, dropped, sizeof dropped, 0) <= 0) break;
  }
  close(fd);
}

}  // namespace marksend
