// Gives up on a connection over which nothing has moved for its limit: a
// thread of its own looks several times a second at the socket's traffic
// (what the system tells of it) and at the progress its owner reports, and
// once neither has changed for the limit shuts the socket down, which ends
// whatever waits on it with an error. Waiting alone is no progress.
// Thread rule: one thread owns the object; its own thread only reads the
// traffic and shuts the socket down.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "os/sockets.h"

namespace marksend {

class StallWatch {
 public:
  explicit StallWatch(std::chrono::milliseconds limit) : limit_(limit) {}
  // Stops watching; before the socket is closed.
  ~StallWatch();
  StallWatch(const StallWatch&) = delete;
  StallWatch& operator=(const StallWatch&) = delete;

  // Watches socket from now on.
  void Watch(SocketHandle socket);
  // The owner saw progress: an answer came, or bytes went out.
  void Progress();
  // Whether the watch shut the socket down.
  bool Stalled() const { return stalled_; }
  std::chrono::milliseconds limit() const { return limit_; }

 private:
  void Run(SocketHandle socket);

  std::chrono::milliseconds limit_;
  std::atomic<std::chrono::steady_clock::rep> progress_{0};
  std::atomic<bool> stalled_{false};
  std::mutex mutex_;  // guards stopping_
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace marksend
