#include "publish/stall_watch.h"

#include <algorithm>
#include <optional>

namespace marksend {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

StallWatch::~StallWatch() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void StallWatch::Watch(SocketHandle socket) {
  Progress();
  thread_ = std::thread([this, socket] { Run(socket); });
}

void StallWatch::Progress() { progress_ = Clock::now().time_since_epoch().count(); }

void StallWatch::Run(SocketHandle socket) {
  const auto look = std::clamp(limit_ / 8, std::chrono::milliseconds(20), std::chrono::milliseconds(250));
  std::optional<std::uint64_t> traffic = SocketTraffic(socket);
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, look, [this] { return stopping_; })) {
    const std::optional<std::uint64_t> now = SocketTraffic(socket);
    if (now != traffic) {
      traffic = now;
      Progress();
    }
    if (Clock::now() - Clock::time_point(Clock::duration(progress_.load())) >= limit_) {
      stalled_ = true;
      ShutDownSocket(socket);
      return;
    }
  }
}

}  // namespace marksend
