// The kernel's tcp_info, which counts bytes; glibc's copy is older.
#include "os/sockets.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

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

}  // namespace marksend
