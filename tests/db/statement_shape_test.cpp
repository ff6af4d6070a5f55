#include "db/statement_shape.h"

#include <gtest/gtest.h>

#include <optional>

namespace marksend::db {
namespace {

struct ShapeCase {
  const char* sql;
  std::optional<std::string> shape;  // none: the statement has no shape
  std::vector<std::int64_t> values;
};

TEST(StatementShape, LiftsOnlyWholeNumbersComparedWithAfterTheOwnFrom) {
  const ShapeCase cases[] = {
      {"SELECT a FROM t WHERE x = 5", "SELECT a FROM t WHERE x = ?", {5}},
      {"select a, 5 from t where x=12 AND y <> 7 AND z>=0",
       "select a, 5 from t where x=? AND y <> ? AND z>=?",
       {12, 7, 0}},
      {"SELECT a FROM t\nWHERE x == 3 OR x != 4 OR x < 1 OR x > 2 OR x <= 8",
       "SELECT a FROM t\nWHERE x == ? OR x != ? OR x < ? OR x > ? OR x <= ?",
       {3, 4, 1, 2, 8}},
      // Texts, quoted names and comments keep their digits.
      {"SELECT a FROM t WHERE b = '= 5' AND [c = 5] = 1 AND \"d\" = 2 -- = 6\n/* = 7 */",
       "SELECT a FROM t WHERE b = '= 5' AND [c = 5] = ? AND \"d\" = ? -- = 6\n/* = 7 */",
       {1, 2}},
      // A column position, a limit and a range keep their meaning.
      {"SELECT a FROM t WHERE x = 1 ORDER BY 1 LIMIT 5",
       "SELECT a FROM t WHERE x = ? ORDER BY 1 LIMIT 5",
       {1}},
      {"SELECT a FROM t WHERE x BETWEEN 1 AND 2 AND y = 3",
       "SELECT a FROM t WHERE x BETWEEN 1 AND 2 AND y = ?",
       {3}},
      // Numbers inside a subquery after the own FROM are lifted too.
      {"SELECT a FROM t WHERE x IN (SELECT y FROM u WHERE u.z = 9)",
       "SELECT a FROM t WHERE x IN (SELECT y FROM u WHERE u.z = ?)",
       {9}},
      {"SELECT a FROM t WHERE x = 007", "SELECT a FROM t WHERE x = ?", {7}},
      // Numbers that are not plain whole numbers stay as written.
      {"SELECT a FROM t WHERE x = 1.5 OR x = 1e3 OR x = 0x10 OR x = -5 OR x = .5", std::nullopt, {}},
      {"SELECT a FROM t WHERE x = 1234567890123456789", std::nullopt, {}},
      // The result columns name themselves after their text.
      {"SELECT x = 1 FROM t", std::nullopt, {}},
      {"SELECT (SELECT b FROM u WHERE u.a = 2) FROM t", std::nullopt, {}},
      // Parameters of its own, or not a SELECT: no shape.
      {"SELECT a FROM t WHERE x = ? AND y = 5", std::nullopt, {}},
      {"SELECT a FROM t WHERE x = :x AND y = 5", std::nullopt, {}},
      {"DELETE FROM t WHERE x = 5", std::nullopt, {}},
      {"WITH c AS (SELECT 1) SELECT a FROM t WHERE x = 5", std::nullopt, {}},
      {"SELECT a FROM t", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    StatementShape shape;
    const bool shaped = ShapeOfStatement(c.sql, shape);
    EXPECT_EQ(shaped, c.shape.has_value()) << c.sql;
    if (!shaped || !c.shape) continue;
    EXPECT_EQ(shape.text, *c.shape) << c.sql;
    EXPECT_EQ(shape.values, c.values) << c.sql;
  }
}

// Only the statement's own ORDER BY orders its rows; a limit anywhere may
// make which rows come depend on the plan.
TEST(StatementShape, SaysWhetherTheRowsComeInAnOrderOfTheirOwn) {
  const struct {
    const char* sql;
    bool ordered;
    bool limited;
  } cases[] = {
      {"SELECT a FROM t WHERE x = 1", false, false},
      {"SELECT a FROM t WHERE x = 1\norder  by a, b", true, false},
      {"SELECT a FROM t WHERE x = 1 ORDER BY a LIMIT 3", true, true},
      {"SELECT a FROM t WHERE x = 1 AND y IN (SELECT b FROM u ORDER BY b)", false, false},
      {"SELECT a FROM t WHERE x = 1 AND y IN (SELECT b FROM u ORDER BY b OFFSET 2)", false, true},
      {"SELECT a FROM t WHERE x = 1 AND note = 'ORDER BY a' -- ORDER BY b", false, false},
      {"SELECT a FROM t WHERE x = 1 ORDER -- a comment between\nBY a", true, false},
      {"SELECT TOP 1 a FROM t WHERE x = 1", false, true},
      {"SELECT a FROM t WHERE x = 1 FETCH FIRST 2 ROWS ONLY", false, true},
      {"SELECT [order] FROM t WHERE x = 1 AND \"by\" = 2", false, false},
  };
  for (const auto& c : cases) {
    StatementShape shape;
    ASSERT_TRUE(ShapeOfStatement(c.sql, shape)) << c.sql;
    EXPECT_EQ(shape.ordered, c.ordered) << c.sql;
    EXPECT_EQ(shape.limited, c.limited) << c.sql;
  }
}

// Statements shaped one after another get what each gets alone, whether
// only their numbers differ from one before (of other lengths, leading
// zeros) or something else does.
TEST(StatementShape, AShaperGivesEachStatementItsShapeAlone) {
  const char* const statements[] = {
      "SELECT a FROM t WHERE x = 5 AND y = 60 ORDER BY a",
      "SELECT a FROM t WHERE x = 12345 AND y = 007 ORDER BY a",
      "SELECT b FROM u WHERE z = 1",
      "SELECT a FROM t WHERE x = 7 AND y = 8 ORDER BY a",
      "SELECT a FROM t WHERE x = 7 AND y = 8 ORDER BY b",
      "SELECT a FROM t WHERE x = 7.5 AND y = 8 ORDER BY a",
      "SELECT a FROM t WHERE x = 7e3 AND y = 8 ORDER BY a",
      "SELECT a FROM t WHERE x = 1234567890123456789 AND y = 8 ORDER BY a",
      "SELECT a FROM t WHERE x = AND y = 8 ORDER BY a",
      "SELECT a FROM t WHERE x = 3 AND y = 9 ORDER BY a LIMIT 2",
      "SELECT b FROM u WHERE z = 22",
      "SELECT b FROM u WHERE z = 22x",
      "SELECT b FROM u WHERE z = 22 -- 5",
  };
  StatementShaper shaper;
  for (const char* sql : statements) {
    StatementShape inTurn, alone;
    const bool shaped = shaper.Shape(sql, inTurn);
    ASSERT_EQ(shaped, ShapeOfStatement(sql, alone)) << sql;
    if (!shaped) continue;
    EXPECT_EQ(inTurn.text, alone.text) << sql;
    EXPECT_EQ(inTurn.values, alone.values) << sql;
    EXPECT_EQ(inTurn.ordered, alone.ordered) << sql;
    EXPECT_EQ(inTurn.limited, alone.limited) << sql;
  }
}

TEST(StatementShape, AShapeReusedForAnotherStatementHoldsOnlyThatOne) {
  StatementShape shape;
  ASSERT_TRUE(ShapeOfStatement("SELECT a FROM t WHERE x = 1 AND y = 2 ORDER BY a LIMIT 1", shape));
  ASSERT_TRUE(ShapeOfStatement("SELECT b FROM u WHERE z = 3", shape));
  EXPECT_EQ(shape.text, "SELECT b FROM u WHERE z = ?");
  EXPECT_EQ(shape.values, std::vector<std::int64_t>{3});
  EXPECT_FALSE(shape.ordered);
  EXPECT_FALSE(shape.limited);
}

}  // namespace
}  // namespace marksend::db
