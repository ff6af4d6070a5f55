// Which of a fast stream of values (the bar's position, the row count) a
// window shows. The bar moves with every student and the counter with every
// score row, far more often than a screen can show, and each shown value
// costs the worker a wait on the window's thread: a value that comes within a
// frame of the last one shown is held instead, and the host shows the held
// value first with its next call onto the window's thread, so the last value
// always shows. Thread rule: one thread (the worker's) uses an object.
#pragma once

#include <chrono>
#include <optional>

namespace marksend {

class FrameThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kFrame{16};

  // True when value is held (it came within a frame of the last value shown
  // and mayHold); false when it is to be shown now, which counts as shown.
  bool Hold(int value, Clock::time_point now, bool mayHold = true);

  // The held value, if any; nothing is held afterwards.
  std::optional<int> TakeHeld();

 private:
  std::optional<int> held_;
  Clock::time_point shownAt_{};
};

}  // namespace marksend
