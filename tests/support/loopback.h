// The loopback address of the tests' servers, listeners and proxies: an
// address at a port, a port nothing listens on, and whether one accepts.
// Thread-safe.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <stdexcept>

namespace marksend::test {

// 127.0.0.1 at port (0: any free port, for bind).
inline sockaddr_in LoopbackAddress(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

namespace detail {

#ifdef _WIN32
using Socket = SOCKET;
using socklen_t = int;
inline Socket OpenSocket() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started ? socket(AF_INET, SOCK_STREAM, 0) : INVALID_SOCKET;
}
inline bool Opened(Socket s) { return s != INVALID_SOCKET; }
inline void CloseSocket(Socket s) { closesocket(s); }
#else
using Socket = int;
using socklen_t = ::socklen_t;
inline Socket OpenSocket() { return socket(AF_INET, SOCK_STREAM, 0); }
inline bool Opened(Socket s) { return s >= 0; }
inline void CloseSocket(Socket s) { close(s); }
#endif

}  // namespace detail

// A loopback port that nothing listens on (it was free a moment ago).
inline int FreeLoopbackPort() {
  const detail::Socket s = detail::OpenSocket();
  const bool opened = detail::Opened(s);
  sockaddr_in address = LoopbackAddress(0);
  detail::socklen_t length = sizeof address;
  const bool bound = opened && bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  if (opened) detail::CloseSocket(s);
  if (!bound) throw std::runtime_error("no free loopback port");
  return ntohs(address.sin_port);
}

// True when something accepts connections at the loopback port.
inline bool AcceptsOnLoopback(int port) {
  const detail::Socket s = detail::OpenSocket();
  if (!detail::Opened(s)) return false;
  const sockaddr_in address = LoopbackAddress(port);
  const bool ok = connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  detail::CloseSocket(s);
  return ok;
}

}  // namespace marksend::test
