#include "db/odbc/window_sizer.h"

#include <algorithm>

namespace marksend::db {

void WindowSizer::Fetched(size_t units, double seconds, size_t bytes, bool cut, size_t maxBytes) {
  if (units == 0) return;
  if (cut || seconds > kMaxSeconds || bytes > maxBytes) {
    if (size_ > 1) size_ /= 2;
    smallerShare_ = -1;
    return;
  }
  if (units < size_) return;  // cut short by the end of the work: says nothing of the size
  const double share = seconds / static_cast<double>(units);
  const auto room = [&](size_t times) {
    return seconds * static_cast<double>(times) <= kMaxSeconds && bytes * times <= maxBytes;
  };
  if (size_ >= largest_ || !room(2) || (smallerShare_ >= 0 && share >= kGain * smallerShare_)) return;
  // While the round trips are nearly all a window costs, it grows faster.
  const size_t times = smallerShare_ >= 0 && share < kSteepGain * smallerShare_ && room(4) ? 4 : 2;
  smallerShare_ = share;
  size_ = std::min(size_ * times, largest_);
}

}  // namespace marksend::db
