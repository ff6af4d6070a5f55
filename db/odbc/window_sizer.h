// How many units of work (students) one window of statements fetched ahead
// covers. A window costs a few round trips whatever its size, so a larger
// one spreads them over more units; but its results are held until they are
// written, and while it is fetched nothing moves on the screen and a stop
// request waits. So the window starts at one unit and doubles while a unit's
// share of the fetching still falls markedly (the round trips are what
// costs), as long as a doubled window would stay within a memory budget and
// a time budget; a window beyond either halves it.
// Thread rule: one thread at a time, like the session that holds it.
#pragma once

#include <cstddef>

namespace marksend::db {

class WindowSizer {
 public:
  static constexpr double kMaxSeconds = 0.4;  // fetching one window
  // The results of one window as they arrive (the driver holds a batch's
  // as many again while they are read); kept, they take a fraction of it.
  static constexpr size_t kMaxBytes = size_t{8} << 20;

  // A window starts at first units and never grows past largest.
  explicit WindowSizer(size_t largest, size_t first = 1)
      : largest_(largest < 1 ? 1 : largest),
        size_(first < 1          ? 1
              : first > largest_ ? largest_
                                 : first) {}

  size_t Size() const { return size_; }

  // What a window of units took: the seconds spent fetching it and the bytes
  // its rows held as they arrived; cut when a round of it was cut off at its
  // budget.
  void Fetched(size_t units, double seconds, size_t bytes, bool cut = false);

 private:
  // A doubled window must fetch each unit at most this share of the time
  // per unit of the window before it, or it is not worth its memory.
  static constexpr double kGain = 0.85;

  size_t largest_;
  size_t size_;
  double smallerShare_ = -1;  // seconds per unit of the last window at half the size; < 0: none yet
};

}  // namespace marksend::db
