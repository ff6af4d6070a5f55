#include "platform/db/batch_choice.h"

#include <gtest/gtest.h>

#include <chrono>

namespace marksend::db {
namespace {

using std::chrono::milliseconds;

// Units of work on a made-up clock, each taking batchedMs or aloneMs as the
// choice sends it.
struct Units {
  BatchChoice choice;
  BatchChoice::Clock::time_point now{};

  // Runs count more units; returns how many of them were batched.
  int Run(int count, int batchedMs, int aloneMs) {
    int batchedUnits = 0;
    for (int k = 0; k < count; ++k) {
      const bool batched = choice.StartUnit(now);
      batchedUnits += batched;
      now += milliseconds(batched ? batchedMs : aloneMs);
    }
    return batchedUnits;
  }
};

TEST(BatchChoice, TriesBothWaysThenKeepsTheFaster) {
  const struct {
    int batchedMs, aloneMs;
    bool batchedAfter;
  } cases[] = {{3, 20, true}, {20, 3, false}, {5, 5, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.batchedMs) + " ms batched, " + std::to_string(c.aloneMs) + " ms alone");
    Units run;
    const int tried = run.Run(32, c.batchedMs, c.aloneMs);
    EXPECT_EQ(tried, 16);  // both ways in turns
    EXPECT_EQ(run.Run(400, c.batchedMs, c.aloneMs), c.batchedAfter ? 400 : 0);
  }
}

TEST(BatchChoice, ATrialLaterNoticesAChange) {
  Units run;
  run.Run(32, 3, 20);
  EXPECT_EQ(run.Run(480, 3, 20), 480);
  // Now one by one has become the faster way: the next trial finds it.
  run.Run(32, 20, 3);
  EXPECT_EQ(run.Run(100, 20, 3), 0);
}

TEST(BatchChoice, TheFirstBlockOfEachWayIsNotCounted) {
  // Preparing makes the first units one by one slow; they must not decide.
  Units run;
  BatchChoice::Clock::time_point& now = run.now;
  for (int k = 0; k < 32; ++k) {
    const bool batched = run.choice.StartUnit(now);
    now += milliseconds(batched ? 10 : (k < 8 ? 500 : 5));
  }
  EXPECT_FALSE(run.choice.StartUnit(now));
}

}  // namespace
}  // namespace marksend::db
