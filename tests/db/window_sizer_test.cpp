#include "db/odbc/window_sizer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace marksend::db {
namespace {

// A window of units costs round trips that do not depend on its size, plus
// work and memory for each unit.
struct Network {
  double roundTripsSeconds;
  double unitSeconds;
  size_t unitBytes;
  double Seconds(size_t units) const { return roundTripsSeconds + unitSeconds * static_cast<double>(units); }
  size_t Bytes(size_t units) const { return unitBytes * units; }
};

constexpr size_t kBudget = size_t{16} << 20;  // what a window may hold

// The size after windows windows of full size on network.
size_t SettledSize(WindowSizer& window, const Network& network, int windows = 40) {
  for (int k = 0; k < windows; ++k) {
    const size_t units = window.Size();
    window.Fetched(units, network.Seconds(units), network.Bytes(units), false, kBudget);
  }
  return window.Size();
}

TEST(WindowSizer, GrowsWhileRoundTripsCostAndStopsAtTheBudgets) {
  const struct {
    Network network;
    size_t largest;
    size_t settled;
    const char* why;
  } cases[] = {
      {{0.060, 0.001, 1024}, 1024, 256, "20 ms round trips: grows until a doubled window would pass 0.4 s"},
      {{0.000, 0.001, 1024}, 1024, 2, "no round trip cost: a larger window fetches no faster"},
      {{0.0003, 0.001, 1024}, 1024, 8, "a fast network: the round trips are soon a small share"},
      {{0.060, 0.0001, kBudget / 4},
       1024,
       4,
       "a quarter of the memory budget a unit: a doubled window would pass it"},
      {{0.060, 0.0001, 1024}, 16, 16, "never past the largest window asked for"},
      {{0.060, 0.0001, 1024}, 7, 7, "the largest window even when it is not a power of two"},
  };
  for (const auto& c : cases) {
    WindowSizer window(c.largest);
    EXPECT_EQ(window.Size(), 1u) << c.why;
    EXPECT_EQ(SettledSize(window, c.network), c.settled) << c.why;
    EXPECT_LE(c.network.Seconds(window.Size()), WindowSizer::kMaxSeconds) << c.why;
    EXPECT_LE(c.network.Bytes(window.Size()), kBudget) << c.why;
  }
}

// While the round trips are nearly all a window costs, it quadruples: across
// 20 ms it reaches its size in five windows instead of eight.
TEST(WindowSizer, QuadruplesWhileTheRoundTripsAreNearlyAllItCosts) {
  const Network slow{0.060, 0.001, 1024};
  WindowSizer window(1024);
  std::vector<size_t> sizes = {window.Size()};
  while (sizes.size() < 8) {
    window.Fetched(window.Size(), slow.Seconds(window.Size()), slow.Bytes(window.Size()), false, kBudget);
    if (window.Size() == sizes.back()) break;
    sizes.push_back(window.Size());
  }
  EXPECT_EQ(sizes, (std::vector<size_t>{1, 2, 8, 32, 128, 256}));
  // A quadrupled window past the memory budget only doubles.
  WindowSizer tight(1024);
  tight.Fetched(1, 0.06, 1024, false, kBudget);
  tight.Fetched(2, 0.06, 2048, false, 3 * 2048);
  EXPECT_EQ(tight.Size(), 4u);
}

TEST(WindowSizer, AFirstSizeAsLargeAsTheLargestStaysFixed) {
  WindowSizer window(7, 7);
  EXPECT_EQ(SettledSize(window, {0.060, 0.001, 1024}), 7u);
  EXPECT_EQ(WindowSizer(4, 9).Size(), 4u);
  EXPECT_EQ(WindowSizer(4, 0).Size(), 1u);
}

TEST(WindowSizer, AWindowPastABudgetOrCutOffHalvesItAndACutShortOneSaysNothing) {
  WindowSizer window(1024);
  ASSERT_EQ(SettledSize(window, {0.060, 0.001, 1024}), 256u);
  // The last students of the run: fast, but not a full window.
  window.Fetched(100, 0.01, 1024, false, kBudget);
  EXPECT_EQ(window.Size(), 256u);
  window.Fetched(256, 0.5, 1024, false, kBudget);  // the server slowed down
  EXPECT_EQ(window.Size(), 128u);
  window.Fetched(128, 0.1, kBudget + 1, false, kBudget);
  EXPECT_EQ(window.Size(), 64u);
  window.Fetched(64, 0.01, 1024, true, kBudget);  // a round cut off at its budget
  EXPECT_EQ(window.Size(), 32u);
  window.Fetched(32, 0.01, 4096, false, 2048);  // the budget is now below what it held
  EXPECT_EQ(window.Size(), 16u);
  // Slow as it now is, one unit a window is where it stays.
  EXPECT_EQ(SettledSize(window, {0.060, 0.5, 1024}), 1u);
}

}  // namespace
}  // namespace marksend::db
