#include "db/odbc/batch_choice.h"

namespace marksend::db {

bool BatchChoice::TryingNow(std::uint64_t unit) const { return unit % kRetrialEvery < kTrial; }

bool BatchChoice::StartUnit(Clock::time_point now, std::uint64_t previousUnits) {
  if (started_ && previousCounted_) {
    seconds_[previousBatched_] += std::chrono::duration<double>(now - previousStart_).count();
    counted_[previousBatched_] += previousUnits;
  }
  const std::uint64_t unit = unit_++;
  const std::uint64_t inCycle = unit % kRetrialEvery;
  if (inCycle == 0) {
    seconds_[0] = seconds_[1] = 0;
    counted_[0] = counted_[1] = 0;
    decided_ = false;
  }
  if (!decided_ && counted_[0] > 0 && counted_[1] > 0) {
    const double alone = seconds_[0] / static_cast<double>(counted_[0]);
    const double batched = seconds_[1] / static_cast<double>(counted_[1]);
    // The trial is over: the faster way on average from now on; or at once
    // when one way is clearly slower, where each more turn of it costs far
    // more than it can tell (one by one across a slow network).
    if (inCycle == kTrial || alone > kClearly * batched || batched > kClearly * alone) {
      batched_ = batched <= alone;
      decided_ = true;
    }
  }
  const bool trying = TryingNow(unit) && !decided_;
  const bool batched = trying ? (inCycle / kBlock) % 2 == 0 : batched_;
  // The first block of each way in a trial pays for preparing; it is not counted.
  previousCounted_ = trying && inCycle >= 2 * kBlock;
  previousBatched_ = batched;
  previousStart_ = now;
  started_ = true;
  return batched;
}

}  // namespace marksend::db
