#include "export/fetched_statements.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace marksend {
namespace {

db::ResultSet Rows(std::vector<std::string> columns, std::vector<db::Value> cells) {
  return {std::move(columns), std::move(cells)};
}

// A text goes back whole from its shape and numbers, whatever stands where;
// and it matches only itself.
TEST(StatementText, WritesBackEveryTextAndMatchesOnlyItself) {
  TextShapes shapes;
  const std::vector<std::string> texts = {
      "SELECT * FROM T WHERE A = 12 AND B = 3",
      "7 AND x1 = 05 AND t.2 = 3.25 AND y = -4",  // a number first, numbers in names, after a point and a
                                                  // sign
      "WHERE A = 12 AND B = 3 ",
      "",
      "ไทย99 = 100",
  };
  for (const std::string& sql : texts) {
    const StatementText text = StatementText::Of(sql, shapes);
    std::string written;
    text.WriteTo(written);
    EXPECT_EQ(written, sql);
    EXPECT_TRUE(StatementText::Matches(text.shape, text.numbers, sql)) << sql;
  }
  const StatementText text = StatementText::Of("WHERE A = 12 AND B = 3", shapes);
  for (const std::string other :
       {"WHERE A = 12 AND B = 34", "WHERE A = 1 AND B = 23", "WHERE A = 12 AND B = 3 ",
        "WHERE A = 12 AND B = ", "WHERE A = 12 AND C = 3", "WHERE A = 123"})
    EXPECT_FALSE(StatementText::Matches(text.shape, text.numbers, other)) << other;
}

// Results kept as they come are taken in the order given, each only by its
// own text; one that does not match is left, and the next text meets it.
TEST(FetchedStatements, GivesEachResultToItsOwnTextInTheOrderGiven) {
  TextShapes shapes;
  ColumnNames names;
  std::string packed;
  FetchedStatements fetched;
  const db::ResultSet first = Rows({"GradeName"}, {db::Value{std::string("4")}});
  const db::ResultSet second = Rows({"CreditAll", "GPA"}, {db::Value{std::int64_t{12}}, db::Value{3.5}});
  const std::uint32_t b =
      fetched.Keep(StatementText::Of("SELECT GPA WHERE P = 2", shapes), second, names, packed);
  const std::uint32_t a =
      fetched.Keep(StatementText::Of("SELECT G WHERE P = 1", shapes), first, names, packed);
  fetched.Order({a, b});

  db::ResultSet out;
  EXPECT_FALSE(fetched.Take("SELECT GPA WHERE P = 2", out));  // not its turn
  EXPECT_FALSE(fetched.Take("SELECT G WHERE P = 11", out));
  ASSERT_TRUE(fetched.Take("SELECT G WHERE P = 1", out));
  EXPECT_EQ(out.columns, first.columns);
  EXPECT_EQ(out.cells, first.cells);
  ASSERT_TRUE(fetched.Take("SELECT GPA WHERE P = 2", out));
  EXPECT_EQ(out.columns, second.columns);
  EXPECT_EQ(out.cells, second.cells);
  EXPECT_TRUE(fetched.Empty());
  EXPECT_FALSE(fetched.Take("SELECT GPA WHERE P = 2", out));
}

// A student with more results than a block holds, and more kinds of
// columns than are kept once, still gets every result back exactly.
TEST(FetchedStatements, ManyLargeResultsAndManyKindsOfColumnsComeBackWhole) {
  TextShapes shapes;
  ColumnNames names;
  std::string packed;
  FetchedStatements fetched;
  std::vector<db::ResultSet> results;
  std::vector<std::uint32_t> order;
  for (int k = 0; k < 100; ++k) {
    results.push_back(
        Rows({"c" + std::to_string(k), "d"},
             {db::Value{std::string(3000, static_cast<char>('a' + k % 26))}, db::Value{db::Null{}}}));
    order.push_back(fetched.Keep(StatementText::Of("SELECT " + std::to_string(k), shapes), results.back(),
                                 names, packed));
  }
  const size_t held = fetched.Footprint();
  EXPECT_GE(held, 100u * 3000);
  EXPECT_LE(held, 100u * 3000 + 96 * 1024);
  fetched.Order(order);
  for (int k = 0; k < 100; ++k) {
    db::ResultSet out;
    ASSERT_TRUE(fetched.Take("SELECT " + std::to_string(k), out)) << k;
    EXPECT_EQ(out.columns, results[static_cast<size_t>(k)].columns);
    EXPECT_EQ(out.cells, results[static_cast<size_t>(k)].cells);
  }
}

}  // namespace
}  // namespace marksend
