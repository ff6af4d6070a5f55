// Chooses, turn by turn (a window of students fetched ahead, or one student
// one by one), between sending the statements in batches and one by one, by which has proved faster on
// this connection: a batch saves round trips, but a driver may send it as
// plain text that the server plans statement by statement, where one by one
// each statement runs on its prepared plan. On a fast network the second can
// win, over a school's network the first. The first turns try both ways in
// blocks; later a few turns try them again, so a change is noticed. The ways
// are compared by time per unit of work, whatever a turn covered.
// Thread rule: one thread at a time, like the session that holds it.
#pragma once

#include <chrono>
#include <cstdint>

namespace marksend::db {

class BatchChoice {
 public:
  using Clock = std::chrono::steady_clock;

  // Called as each turn starts; true when it is to be batched. The time
  // since the previous call is what the previous turn took, for
  // previousUnits units of work.
  bool StartUnit(Clock::time_point now, std::uint64_t previousUnits = 1);

 private:
  static constexpr std::uint64_t kBlock = 4;           // turns in a row the same way while trying
  static constexpr std::uint64_t kTrial = 8 * kBlock;  // turns of a trial, both ways in blocks
  static constexpr std::uint64_t kRetrialEvery = 512;  // turns between trials
  static constexpr double kClearly = 10;               // a way this many times slower ends a trial at once

  bool TryingNow(std::uint64_t unit) const;

  std::uint64_t unit_ = 0;  // turns started so far
  bool started_ = false;
  Clock::time_point previousStart_;
  bool previousBatched_ = true;
  bool previousCounted_ = false;
  double seconds_[2] = {0, 0};         // of the current trial, one by one and batched
  std::uint64_t counted_[2] = {0, 0};  // units of work timed
  bool batched_ = true;                // the choice outside a trial
  bool decided_ = false;               // the current trial is over
};

}  // namespace marksend::db
