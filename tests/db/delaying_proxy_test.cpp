// The delaying proxy that stands for a school network in the benchmark and
// the batching test: what goes through it arrives whole and in order both
// ways, and every chunk towards the server is counted.
#ifndef _WIN32  // the proxy is POSIX sockets
#include "support/delaying_proxy.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "support/loopback.h"

namespace marksend::test {
namespace {

bool SendAll(int fd, const std::string& bytes) {
  for (size_t sent = 0; sent < bytes.size();) {
    const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

std::string ReceiveExactly(int fd, size_t size) {
  std::string out(size, '\0');
  for (size_t got = 0; got < size;) {
    const ssize_t n = recv(fd, out.data() + got, size - got, 0);
    if (n <= 0) return out.substr(0, got);
    got += static_cast<size_t>(n);
  }
  return out;
}

// A loopback server that answers each message with the same bytes reversed,
// for one connection.
class ReversingServer {
 public:
  ReversingServer() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = LoopbackAddress(0);
    socklen_t length = sizeof address;
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 1);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      const int client = accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      char buffer[65536];
      std::string pending;
      for (;;) {
        const ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        pending.append(buffer, static_cast<size_t>(n));
        // Messages are "<size>:<bytes>"; each answered when complete.
        for (size_t colon; (colon = pending.find(':')) != std::string::npos;) {
          const size_t size = std::stoul(pending.substr(0, colon));
          if (pending.size() < colon + 1 + size) break;
          const std::string message = pending.substr(colon + 1, size);
          pending.erase(0, colon + 1 + size);
          if (!SendAll(client, std::string(message.rbegin(), message.rend()))) break;
        }
      }
      close(client);
    });
  }
  ~ReversingServer() {
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
  }
  int port() const { return port_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

TEST(DelayingProxy, ForwardsBothWaysWholeAndInOrderAndCountsTheRequests) {
  ReversingServer server;
  DelayingProxy proxy(server.port(), std::chrono::microseconds(300));
  const int client = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in address = LoopbackAddress(proxy.port());
  ASSERT_EQ(connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  std::string large(300000, '\0');
  for (size_t k = 0; k < large.size(); ++k) large[k] = static_cast<char>('a' + k % 26);
  const std::string messages[] = {"x", "ไทย", large, "last"};
  for (const std::string& message : messages) {
    ASSERT_TRUE(SendAll(client, std::to_string(message.size()) + ":" + message));
    EXPECT_EQ(ReceiveExactly(client, message.size()), std::string(message.rbegin(), message.rend()));
  }
  close(client);
  // Each message waited for its answer, so each was at least one request.
  EXPECT_GE(proxy.ChunksToServer(), 4u);
  EXPECT_EQ(proxy.Connections(), 1);
}

}  // namespace
}  // namespace marksend::test
#endif
