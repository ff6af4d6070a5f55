#include "db/odbc/prefetched_results.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace marksend::db {
namespace {

ResultSet Marked(std::int64_t mark) { return {{"mark"}, {Value{mark}}}; }

std::int64_t MarkOf(const ResultSet& result) { return std::get<std::int64_t>(result.cells.at(0)); }

// A result goes only to exactly its own text, once, and texts of the same
// beginning or of none keep theirs apart.
TEST(PrefetchedResults, HandsEachResultOnceToExactlyItsText) {
  const std::string texts[] = {
      "SELECT GPA FROM VRegGPATerm\nWHERE PersonID = 12 AND TermID = 1",
      "SELECT GPA FROM VRegGPATerm\nWHERE PersonID = 12 AND TermID = 10",
      "SELECT GPA FROM VRegGPATerm\nWHERE PersonID = 1 AND TermID = 21",
      "SELECT GPA FROM VRegGPATerm\nWHERE PersonID =  12 AND TermID = 1",
      "SELECT GPA FROM VRegPP1",  // a digit inside a name starts no number
      "SELECT GPA FROM VRegPP2",
      "",
  };
  PrefetchedResults kept;
  size_t bytes = 0;
  std::int64_t mark = 0;
  for (const std::string& text : texts) kept.Put(text, Marked(++mark), bytes);
  kept.Put(texts[0], Marked(100), bytes);  // the same text again: after the first
  EXPECT_GT(bytes, 0u);

  ResultSet out;
  EXPECT_FALSE(kept.Take("SELECT GPA FROM VRegGPATerm\nWHERE PersonID = 12 AND TermID = 2", out));
  EXPECT_FALSE(kept.Take("SELECT GPA FROM VRegGPATerm\nWHERE PersonID = 12", out));
  mark = 0;
  for (const std::string& text : texts) {
    ASSERT_TRUE(kept.Take(text, out)) << text;
    EXPECT_EQ(MarkOf(out), ++mark) << text;
  }
  ASSERT_TRUE(kept.Take(texts[0], out));
  EXPECT_EQ(MarkOf(out), 100);
  EXPECT_FALSE(kept.Take(texts[0], out)) << "each result once";
  EXPECT_TRUE(kept.Empty());
}

// Past the number of beginnings it shares, texts are kept whole, and still
// found; a cleared store finds nothing.
TEST(PrefetchedResults, KeepsFindingTextsOfManyBeginningsAndForgetsOnClear) {
  PrefetchedResults kept;
  size_t bytes = 0;
  for (int k = 0; k < 600; ++k)
    kept.Put("SELECT c" + std::to_string(k) + " FROM t WHERE id = 1", Marked(k), bytes);
  ResultSet out;
  for (int k = 599; k >= 0; --k) {
    ASSERT_TRUE(kept.Take("SELECT c" + std::to_string(k) + " FROM t WHERE id = 1", out)) << k;
    EXPECT_EQ(MarkOf(out), k);
  }
  kept.Put("SELECT a FROM t WHERE id = 1", Marked(1), bytes);
  kept.Clear();
  EXPECT_TRUE(kept.Empty());
  EXPECT_FALSE(kept.Take("SELECT a FROM t WHERE id = 1", out));
}

}  // namespace
}  // namespace marksend::db
