// Chooses, unit of work by unit of work (a student), between sending the
// unit's statements in batches and one by one, by which has proved faster on
// this connection: a batch saves round trips, but a driver may send it as
// plain text that the server plans statement by statement, where one by one
// each statement runs on its prepared plan. On a fast network the second can
// win, over a school's network the first. The first units try both in turns;
// later a few units try the other way again, so a change is noticed.
// Thread rule: one thread at a time, like the session that holds it.
#pragma once

#include <chrono>
#include <cstdint>

namespace marksend::db {

class BatchChoice {
 public:
  using Clock = std::chrono::steady_clock;

  // Called as each unit starts; true when it is to be batched. The time
  // since the previous call is what the previous unit took.
  bool StartUnit(Clock::time_point now);

 private:
  static constexpr std::uint64_t kBlock = 4;           // units in a row the same way while trying
  static constexpr std::uint64_t kTrial = 8 * kBlock;  // units of a trial, both ways in turns
  static constexpr std::uint64_t kRetrialEvery = 512;  // units between trials

  bool TryingNow(std::uint64_t unit) const;

  std::uint64_t unit_ = 0;  // units started so far
  bool started_ = false;
  Clock::time_point previousStart_;
  bool previousBatched_ = true;
  bool previousCounted_ = false;
  double seconds_[2] = {0, 0};  // of the current trial, one by one and batched
  int counted_[2] = {0, 0};
  bool batched_ = true;  // the choice outside a trial
};

}  // namespace marksend::db
