#include "support/delaying_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <deque>
#include <stdexcept>
#include <string>

#include "support/loopback.h"

namespace marksend::test {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kTick = std::chrono::milliseconds(50);  // how soon a stop is seen

void NoDelay(int socket) {
  const int on = 1;
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Waits until fd is readable or until the given time; true when readable.
bool ReadableBefore(int fd, Clock::time_point until) {
  const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(until - Clock::now());
  timespec timeout{};
  if (wait.count() > 0) {
    timeout.tv_sec = static_cast<time_t>(wait.count() / 1000000000);
    timeout.tv_nsec = static_cast<long>(wait.count() % 1000000000);
  }
  pollfd entry{fd, POLLIN, 0};
  return ppoll(&entry, 1, &timeout, nullptr) > 0;
}

bool SendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

DelayingProxy::DelayingProxy(int targetPort, std::chrono::microseconds delay, std::chrono::seconds lifetime,
                             int maxConnections)
    : targetPort_(targetPort),
      delay_(delay),
      deadline_(Clock::now() + lifetime),
      maxConnections_(maxConnections) {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = LoopbackAddress(0);
  socklen_t length = sizeof address;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 8) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listener_ >= 0) close(listener_);
    throw std::runtime_error("the delaying proxy cannot listen on a loopback port");
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { Accept(); });
}

DelayingProxy::~DelayingProxy() {
  stop_ = true;
  acceptor_.join();
  std::vector<std::thread> pumps;
  {
    std::lock_guard lock(mutex_);
    pumps.swap(pumps_);
  }
  for (auto& pump : pumps) pump.join();
  for (const int socket : sockets_) close(socket);
  close(listener_);
}

bool DelayingProxy::Over() const { return stop_ || Clock::now() >= deadline_; }

void DelayingProxy::Accept() {
  while (!Over() && connections_ < maxConnections_) {
    if (!ReadableBefore(listener_, Clock::now() + kTick)) continue;
    const int client = accept(listener_, nullptr, nullptr);
    if (client < 0) continue;
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in target = LoopbackAddress(targetPort_);
    if (server < 0 || connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
      close(client);
      if (server >= 0) close(server);
      continue;
    }
    NoDelay(client);
    NoDelay(server);
    ++connections_;
    std::lock_guard lock(mutex_);
    sockets_.push_back(client);
    sockets_.push_back(server);
    pumps_.emplace_back([this, client, server] { Pump(client, server, true); });
    pumps_.emplace_back([this, client, server] { Pump(server, client, false); });
  }
}

void DelayingProxy::CutAfter(std::uint64_t bytes, bool towardsServer) {
  cutAt_[towardsServer ? 1 : 0] = bytes;
}

void DelayingProxy::StallAfter(std::uint64_t bytes, bool towardsServer) {
  stallAt_[towardsServer ? 1 : 0] = bytes;
}

// Reads chunks from one side and sends each to the other once it has waited
// its delay; at the end of the input, sends what is left and closes that way.
void DelayingProxy::Pump(int from, int to, bool towardsServer) {
  struct Chunk {
    Clock::time_point due;
    std::string bytes;
  };
  std::deque<Chunk> held;
  bool open = true;
  char buffer[65536];
  std::atomic<std::uint64_t>& forwarded = bytes_[towardsServer ? 1 : 0];
  const std::atomic<std::uint64_t>& cutAt = cutAt_[towardsServer ? 1 : 0];
  const std::atomic<std::uint64_t>& stallAt = stallAt_[towardsServer ? 1 : 0];
  const auto cut = [&] {
    shutdown(from, SHUT_RDWR);
    shutdown(to, SHUT_RDWR);
  };
  while (!Over() && (open || !held.empty())) {
    if (cut_) return cut();
    if (stalled_) {
      std::this_thread::sleep_for(kTick);
      continue;
    }
    const auto next = held.empty() ? Clock::now() + kTick : std::min(held.front().due, Clock::now() + kTick);
    if (open && ReadableBefore(from, next)) {
      const ssize_t n = recv(from, buffer, sizeof buffer, 0);
      if (n > 0) {
        held.push_back({Clock::now() + delay_, std::string(buffer, static_cast<size_t>(n))});
        if (towardsServer) ++chunksToServer_;
      } else if (n == 0 || errno != EINTR) {
        open = false;
      }
    } else if (!open && !held.empty()) {
      std::this_thread::sleep_until(held.front().due);
    }
    while (!held.empty() && held.front().due <= Clock::now() && !stalled_) {
      std::string& bytes = held.front().bytes;
      const std::uint64_t limit = std::min<std::uint64_t>(cutAt, stallAt);
      const std::uint64_t room = limit - std::min<std::uint64_t>(limit, forwarded);
      const bool failHere = bytes.size() >= room && limit != UINT64_MAX;
      std::string rest;
      if (failHere) {
        rest = bytes.substr(room);
        bytes.resize(room);
      }
      if (!SendAll(to, bytes)) return;
      forwarded += bytes.size();
      if (failHere && cutAt <= stallAt) {
        cut_ = true;
        return cut();
      }
      if (failHere) {
        bytes = rest;  // held for good
        stalled_ = true;
        break;
      }
      held.pop_front();
    }
  }
  shutdown(to, SHUT_WR);
}

}  // namespace marksend::test
