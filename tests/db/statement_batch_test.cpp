#include "db/odbc/statement_batch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marksend::db {
namespace {

TEST(StatementBatch, JoinsEachStatementsShapeWithAllTheirNumbersInOrder) {
  StatementBatch batch;
  const std::vector<std::string> statements = {"SELECT a FROM t WHERE id = 5 AND k >= 7", "select 1 AS one",
                                               "SELECT b FROM u\nWHERE x <> 9000000000"};
  ASSERT_EQ(BatchOfStatements(TextsOf(statements), 0, BatchLimits{}, false, batch), 3u);
  EXPECT_EQ(batch.text,
            "SELECT a FROM t WHERE id = ? AND k >= ?;\nselect 1 AS one;\nSELECT b FROM u\nWHERE x <> ?");
  EXPECT_EQ(batch.values, (std::vector<std::int64_t>{5, 7, 9000000000}));
}

TEST(StatementBatch, LeavesOutWhatADriverMightSplitOrCountOtherwise) {
  const struct {
    const char* sql;
    const char* why;
  } cases[] = {
      {"SELECT a FROM t WHERE n = ';' AND id = 1", "a \";\" even quoted"},
      {"SELECT a FROM t WHERE id = 1;", "a statement ended by \";\""},
      {"SELECT a FROM t WHERE n = '?' AND id = 1", "a \"?\" even quoted"},
      {"SELECT a FROM t WHERE id = ?", "a parameter of its own"},
      {"UPDATE t SET a = 1 WHERE id = 2", "not a SELECT"},
      {"SELECTED", "a word that only starts like SELECT"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> statements = {"SELECT a FROM t WHERE id = 1", c.sql,
                                                 "SELECT a FROM t WHERE id = 3"};
    StatementBatch batch;
    // The batch ends before it, and it cannot begin one.
    EXPECT_EQ(BatchOfStatements(TextsOf(statements), 0, BatchLimits{}, false, batch), 1u) << c.why;
    EXPECT_EQ(batch.text, "SELECT a FROM t WHERE id = ?") << c.why;
    EXPECT_EQ(BatchOfStatements(TextsOf(statements), 1, BatchLimits{}, false, batch), 1u) << c.why;
  }
  StatementBatch empty;
  EXPECT_EQ(BatchOfStatements(TextsOf({}), 0, BatchLimits{}, false, empty), 0u);
}

// Ten statements of two numbers each, 28 bytes of shape apiece, split by
// each limit in turn.
TEST(StatementBatch, StaysWithinEveryLimitAndCutsToWholePowersWhenAsked) {
  std::vector<std::string> statements;
  for (int k = 0; k < 10; ++k)
    statements.push_back("SELECT a FROM t WHERE id = " + std::to_string(k) + " AND k = 1");
  const size_t shape = std::string("SELECT a FROM t WHERE id = ? AND k = ?").size();
  const struct {
    BatchLimits limits;
    bool wholePowers;
    std::vector<size_t> ends;
    const char* why;
  } cases[] = {
      {{}, false, {10}, "within every limit"},
      {{}, true, {8, 10}, "whole powers: 8, then 2"},
      {{4, 2000, 1 << 20}, false, {4, 8, 10}, "four statements a batch"},
      {{1000, 7, 1 << 20}, false, {3, 6, 9, 10}, "seven parameters: three statements"},
      {{1000, 7, 1 << 20}, true, {2, 4, 6, 8, 10}, "seven parameters, whole powers: two"},
      {{1000, 2000, 2 * shape + 2}, false, {2, 4, 6, 8, 10}, "two statements' text and a separator"},
      {{1000, 1, 1}, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "one statement always goes"},
  };
  for (const auto& c : cases) {
    std::vector<size_t> ends;
    StatementBatch batch;
    for (size_t begin = 0; begin < statements.size();) {
      const size_t end = BatchOfStatements(TextsOf(statements), begin, c.limits, c.wholePowers, batch);
      ASSERT_GT(end, begin) << c.why;
      EXPECT_LE(batch.values.size(), std::max<size_t>(c.limits.parameters, 2)) << c.why;
      EXPECT_LE(batch.text.size(), std::max(c.limits.textBytes, shape)) << c.why;
      EXPECT_EQ(batch.values.size(), 2 * (end - begin)) << c.why;
      EXPECT_EQ(batch.values.front(), static_cast<std::int64_t>(begin)) << c.why;
      ends.push_back(end);
      begin = end;
    }
    EXPECT_EQ(ends, c.ends) << c.why;
  }
}

}  // namespace
}  // namespace marksend::db
