#include "app/frame_throttle.h"

#include <utility>

namespace marksend {

bool FrameThrottle::Hold(int value, Clock::time_point now, bool mayHold) {
  if (mayHold && now - shownAt_ < kFrame) {
    held_ = value;
    return true;
  }
  held_.reset();
  shownAt_ = now;
  return false;
}

std::optional<int> FrameThrottle::TakeHeld() { return std::exchange(held_, std::nullopt); }

}  // namespace marksend
