// A school network on one machine: a TCP proxy on a loopback port that
// forwards every connection to a loopback port and holds every chunk it
// forwards for a set time, each way, as a network's latency would. It counts
// the chunks sent towards the server (each is one request, or part of one)
// and the bytes each way. It can also fail as a network does: cut every
// connection at once or after a number of bytes one way, or stall (forward
// nothing more, the connections left open). It takes at most a bounded
// number of connections, and stops when the object goes or when its lifetime
// is over, whichever comes first. Only its own threads touch the sockets;
// the counters and the faults may be used from any thread.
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
  std::uint64_t BytesToServer() const { return bytes_[1]; }
  std::uint64_t BytesToClient() const { return bytes_[0]; }

  // Cuts every connection both ways once bytes have been forwarded in all in
  // that direction (exactly that many arrive).
  void CutAfter(std::uint64_t bytes, bool towardsServer);
  // Stalls (below) once bytes have been forwarded in all in that direction.
  void StallAfter(std::uint64_t bytes, bool towardsServer);
  // Cuts every connection now.
  void CutNow() { cut_ = true; }
  // Forwards nothing more either way and reads nothing more; the
  // connections stay open until the proxy stops.
  void Stall() { stalled_ = true; }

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
  std::atomic<bool> cut_{false};
  std::atomic<bool> stalled_{false};
  // Each direction (0: towards the client, 1: towards the server): bytes
  // forwarded, and where a cut or a stall falls (none: the maximum).
  std::atomic<std::uint64_t> bytes_[2] = {0, 0};
  std::atomic<std::uint64_t> cutAt_[2] = {UINT64_MAX, UINT64_MAX};
  std::atomic<std::uint64_t> stallAt_[2] = {UINT64_MAX, UINT64_MAX};
  std::atomic<std::uint64_t> chunksToServer_{0};
  std::atomic<int> connections_{0};
  std::mutex mutex_;  // guards pumps_ and sockets_
  std::vector<std::thread> pumps_;
  std::vector<int> sockets_;
  std::thread acceptor_;
};

}  // namespace marksend::test
