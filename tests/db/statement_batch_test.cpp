#include "platform/db/statement_batch.h"

#include <gtest/gtest.h>

namespace marksend::db {
namespace {

TEST(StatementBatch, JoinsEachStatementsShapeWithAllTheirNumbersInOrder) {
  StatementBatch batch;
  ASSERT_TRUE(BatchOfStatements({"SELECT a FROM t WHERE id = 5 AND k >= 7", "select 1 AS one",
                                 "SELECT b FROM u\nWHERE x <> 9000000000"},
                                batch));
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
    StatementBatch batch;
    EXPECT_FALSE(BatchOfStatements({"SELECT a FROM t WHERE id = 1", c.sql}, batch)) << c.why;
  }
  StatementBatch empty;
  EXPECT_FALSE(BatchOfStatements({}, empty));
}

}  // namespace
}  // namespace marksend::db
