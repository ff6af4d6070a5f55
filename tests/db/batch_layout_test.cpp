#include "db/odbc/batch_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace marksend::db {
namespace {

// A group's result as the server returns it: place, row number, then the
// statements' own columns (one here).
ResultSet GroupResult(const std::vector<std::pair<std::int64_t, std::string>>& rows) {
  ResultSet set{{"marksend_place", "marksend_row", "GradeName"}, {}};
  std::int64_t row = 0;
  for (const auto& [place, grade] : rows) {
    set.cells.insert(set.cells.end(), {Value{place}, Value{++row}, Value{grade}});
  }
  return set;
}

std::vector<std::string> Grades(const ResultSet& result) {
  std::vector<std::string> grades;
  for (const Value& cell : result.cells) grades.push_back(AsText(cell));
  return grades;
}

TEST(BatchLayout, GivesEachStatementItsOwnRowsAndColumnsInOrder) {
  // Statements 0, 2 and 3 share a shape; 1 went alone. Statement 2 has no row.
  BatchLayout layout{{{true, {0, 2, 3}}, {false, {1}}}};
  std::vector<ResultSet> sets = {GroupResult({{1, "4"}, {1, "3.5"}, {3, "ร"}}),
                                 ResultSet{{"CreditAll", "GPA"}, {Value{std::int64_t{20}}, Value{3.25}}}};
  const std::vector<ResultSet> results = SpreadResults(sets, layout, 4);
  ASSERT_EQ(results.size(), 4u);
  for (const size_t k : {0, 2, 3}) EXPECT_EQ(results[k].columns, std::vector<std::string>{"GradeName"}) << k;
  EXPECT_EQ(Grades(results[0]), (std::vector<std::string>{"4", "3.5"}));
  EXPECT_EQ(results[2].RowCount(), 0u);
  EXPECT_EQ(Grades(results[3]), std::vector<std::string>{"ร"});
  EXPECT_EQ(results[1].columns, (std::vector<std::string>{"CreditAll", "GPA"}));
  EXPECT_EQ(Grades(results[1]), (std::vector<std::string>{"20", "3.25"}));
}

// What the server returned does not answer the layout: nothing is taken from
// it, so every statement runs alone.
TEST(BatchLayout, RefusesSetsThatDoNotFitTheLayout) {
  const struct {
    std::vector<ResultSet> sets;
    BatchLayout layout;
    size_t count;
    const char* why;
  } cases[] = {
      {{GroupResult({{1, "4"}})}, {{{true, {0}}, {false, {1}}}}, 2, "a set missing"},
      {{GroupResult({{2, "4"}})}, {{{true, {0}}}}, 1, "a place beyond the group"},
      {{GroupResult({{0, "4"}})}, {{{true, {0}}}}, 1, "place 0"},
      {{ResultSet{{"GradeName"}, {Value{std::string("4")}}}}, {{{true, {0}}}}, 1, "no leading columns"},
      {{ResultSet{{"marksend_place", "marksend_row", "G"}, {Value{std::string("x")}, Value{}, Value{}}}},
       {{{true, {0}}}},
       1,
       "a place that is not a number"},
      {{GroupResult({})}, {{{true, {0}}}}, 2, "a statement no set answers"},
      {{GroupResult({}), GroupResult({})}, {{{true, {0}}, {true, {0}}}}, 1, "a statement answered twice"},
  };
  for (const auto& c : cases) {
    std::vector<ResultSet> sets = c.sets;
    EXPECT_TRUE(SpreadResults(sets, c.layout, c.count).empty()) << c.why;
  }
}

}  // namespace
}  // namespace marksend::db
