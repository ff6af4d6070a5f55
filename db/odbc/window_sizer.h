// How many units of work (students) one window of statements fetched ahead
// covers. A window costs a few round trips whatever its size, so a larger
// one spreads them over more units; but its results are held until they are
// written, and its rounds are what a stop may have to cancel. So the window
// starts at one unit and doubles while a unit's share of the fetching still
// falls (the round trips are what costs), quadruples while it falls steeply,
// as long as the grown window would stay within a memory budget and a time
// budget; a window beyond either, or with a round cut off at its budget,
// halves it.
// Thread rule: one thread at a time, like the session that holds it.
#pragma once

#include <cstddef>

namespace marksend::db {

class WindowSizer {
 public:
  static constexpr double kMaxSeconds = 0.4;  // fetching one window

  // A window starts at first units and never grows past largest.
  explicit WindowSizer(size_t largest, size_t first = 1)
      : largest_(largest < 1 ? 1 : largest),
        size_(first < 1          ? 1
              : first > largest_ ? largest_
                                 : first) {}

  size_t Size() const { return size_; }

  // What a window of units took: the seconds spent fetching it and the bytes
  // its rows held as they arrived, with its statements' texts; cut when a
  // round of it was cut off at its budget. maxBytes is what a window may
  // hold now.
  void Fetched(size_t units, double seconds, size_t bytes, bool cut, size_t maxBytes);

 private:
  // A doubled window must fetch each unit at most this share of the time
  // per unit of the window before it, or it is not worth its memory. The
  // next window is fetched while the writer works, so even a small gain
  // counts across a slow network.
  static constexpr double kGain = 0.95;
  // Where a doubled window took at most this share of the time per unit,
  // the round trips are nearly all a window costs: it quadruples, when a
  // quadrupled one would stay within the budgets. Across a slow network the
  // window then reaches its size in half the windows.
  static constexpr double kSteepGain = 0.6;

  size_t largest_;
  size_t size_;
  double smallerShare_ = -1;  // seconds per unit of the last window at half the size; < 0: none yet
};

}  // namespace marksend::db
