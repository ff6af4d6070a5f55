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
  const bool room = seconds * 2 <= kMaxSeconds && bytes * 2 <= maxBytes && size_ < largest_;
  if (room && (smallerShare_ < 0 || share < kGain * smallerShare_)) {
    smallerShare_ = share;
    size_ = std::min(size_ * 2, largest_);
  }
}

}  // namespace marksend::db
