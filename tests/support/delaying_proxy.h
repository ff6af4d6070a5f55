// A school network on one machine: a TCP proxy on a loopback port that
// forwards every connection to a loopback port and holds every chunk it
// forwards for a set time, each way, as a network's latency would. It counts
// the chunks sent towards the server (each is one request, or part of one).
// It takes at most a bounded number of connections, and stops when the object
// goes or when its lifetime is over, whichever comes first. Only its own
// threads touch the sockets; the counters may be read from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace marksend::test {

class DelayingProxy {
 public:
  // Throws std::runtime_error when it cannot listen.
  DelayingProxy(int targetPort, std::chrono::microseconds delay,
                std::chrono::seconds lifetime = std::chrono::minutes(30), int maxConnections = 8);
  ~DelayingProxy();
  DelayingProxy(const DelayingProxy&) = delete;
  DelayingProxy& operator=(const DelayingProxy&) = delete;

  int port() const { return port_; }
  std::uint64_t ChunksToServer() const { return chunksToServer_; }
  int Connections() const { return connections_; }

 private:
  void Accept();
  void Pump(int from, int to, bool towardsServer);
  bool Over() const;

  int targetPort_;
  std::chrono::microseconds delay_;
  std::chrono::steady_clock::time_point deadline_;
  int maxConnections_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> chunksToServer_{0};
  std::atomic<int> connections_{0};
  std::mutex mutex_;  // guards pumps_ and sockets_
  std::vector<std::thread> pumps_;
  std::vector<int> sockets_;
  std::thread acceptor_;
};

}  // namespace marksend::test
