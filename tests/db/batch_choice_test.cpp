#include "db/odbc/batch_choice.h"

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

TEST(BatchChoice, AWayClearlySlowerEndsTheTrialAtItsFirstCountedTurn) {
  const struct {
    int batchedMs, aloneMs;
    int batchedInTrial;
  } cases[] = {
      {3, 60, 27},  // one by one twenty times slower: its uncounted block and one counted turn
      {60, 3, 8},   // batched: its uncounted block and the first counted block
      {3, 20, 16},  // under ten times slower: the whole trial
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.batchedMs) + " ms batched, " + std::to_string(c.aloneMs) + " ms alone");
    Units run;
    EXPECT_EQ(run.Run(32, c.batchedMs, c.aloneMs), c.batchedInTrial);
    EXPECT_EQ(run.Run(100, c.batchedMs, c.aloneMs), c.batchedMs < c.aloneMs ? 100 : 0);
  }
}

TEST(BatchChoice, ComparesTimePerUnitOfWorkWhateverATurnCovers) {
  // A batched turn fetches a window of 8 units, 2 ms each; one by one a turn
  // is one unit of 5 ms. Per turn batching is slower, per unit faster.
  const struct {
    int batchedUnitMs, aloneUnitMs;
    bool batchedAfter;
  } cases[] = {{2, 5, true}, {8, 5, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.batchedUnitMs) + " ms a unit batched, " + std::to_string(c.aloneUnitMs) +
                 " ms alone");
    BatchChoice choice;
    BatchChoice::Clock::time_point now{};
    std::uint64_t previousUnits = 1;
    int batchedTurns = 0;
    for (int k = 0; k < 132; ++k) {
      const bool batched = choice.StartUnit(now, previousUnits);
      if (k >= 32) batchedTurns += batched;
      previousUnits = batched ? 8 : 1;
      now += milliseconds(batched ? 8 * c.batchedUnitMs : c.aloneUnitMs);
    }
    EXPECT_EQ(batchedTurns, c.batchedAfter ? 100 : 0);
  }
}

}  // namespace
}  // namespace marksend::db
