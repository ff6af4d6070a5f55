#include "db/odbc/batch_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace marksend::db {
namespace {

struct Row {
  std::int64_t place;
  std::string grade;
};

// A group's rows as the server sends them: place, row number, cost (the
// grade's length here), the statements' own column, the running total.
std::vector<std::vector<Value>> GroupRows(const std::vector<Row>& rows) {
  std::vector<std::vector<Value>> out;
  std::int64_t total = 0, number = 0, place = 0;
  for (const Row& row : rows) {
    number = row.place == place ? number + 1 : 1;
    place = row.place;
    const auto size = static_cast<std::int64_t>(row.grade.size());
    total += size;
    out.push_back({Value{row.place}, Value{number}, Value{size}, Value{row.grade}, Value{total}});
  }
  return out;
}

const std::vector<std::string> kGroupColumns = {"marksend_place", "marksend_row", "marksend_size",
                                                "GradeName", "marksend_total"};

// Each statement's grades, by statement, as handed out.
struct Handed {
  std::map<size_t, std::vector<std::string>> grades;
  std::map<size_t, std::vector<std::string>> columns;
  Session::Take Take() {
    return [this](size_t statement, ResultSet&& result) {
      EXPECT_EQ(grades.count(statement), 0u) << "statement " << statement << " handed twice";
      columns[statement] = result.columns;
      std::vector<std::string>& out = grades[statement];
      for (const Value& cell : result.cells) out.push_back(AsText(cell));
    };
  }
};

// Feeds rows to a spreader for set; returns what Finish said (nullopt when a row did not fit).
std::optional<bool> Spread(const BatchLayout::Set& set, const std::vector<std::string>& columns,
                           std::vector<std::vector<Value>> rows, Handed& handed) {
  const Session::Take take = handed.Take();
  SetSpreader spreader(set, columns, take);
  for (auto& row : rows)
    if (!spreader.Row(row)) return std::nullopt;
  return spreader.Finish();
}

TEST(BatchLayout, GivesEachStatementOfAGroupItsOwnRowsAndColumnsInOrder) {
  // Statements 0, 2 and 3 share a shape; 2 has no row.
  const BatchLayout::Set set{true, true, 1000, 100, {0, 2, 3}};
  Handed handed;
  EXPECT_EQ(Spread(set, kGroupColumns, GroupRows({{1, "4"}, {1, "3.5"}, {3, "ร"}}), handed), false);
  EXPECT_EQ(handed.grades[0], (std::vector<std::string>{"4", "3.5"}));
  EXPECT_EQ(handed.grades[2], std::vector<std::string>{});
  EXPECT_EQ(handed.grades[3], std::vector<std::string>{"ร"});
  for (const size_t k : {0, 2, 3}) EXPECT_EQ(handed.columns[k], std::vector<std::string>{"GradeName"}) << k;

  // A set that answers one statement gives it the whole set.
  Handed alone;
  EXPECT_EQ(Spread({false, true, 0, 0, {1}}, {"CreditAll", "GPA"},
                   {{Value{std::int64_t{20}}, Value{3.25}}, {Value{Null{}}, Value{std::string("x")}}}, alone),
            false);
  EXPECT_EQ(alone.grades[1], (std::vector<std::string>{"20", "3.25", "", "x"}));
  EXPECT_EQ(alone.columns[1], (std::vector<std::string>{"CreditAll", "GPA"}));
}

// Once the running total reaches the cap the server sends no more rows: the
// statement it was sending may lack rows, and those after it were not sent.
TEST(BatchLayout, AGroupCutOffAtItsCapHandsOnlyTheStatementsBeforeTheCut) {
  const BatchLayout::Set set{true, true, 10, 100, {0, 1, 2, 3}};
  Handed handed;
  // Costs 3, 3, 3, 3: the fourth row reaches the cap of 10.
  EXPECT_EQ(Spread(set, kGroupColumns, GroupRows({{1, "aaa"}, {2, "bbb"}, {2, "ccc"}, {3, "ddd"}}), handed),
            true);
  EXPECT_EQ(handed.grades[0], std::vector<std::string>{"aaa"});
  EXPECT_EQ(handed.grades[1], (std::vector<std::string>{"bbb", "ccc"}));
  EXPECT_EQ(handed.grades.count(2), 0u) << "the statement the cut fell in";
  EXPECT_EQ(handed.grades.count(3), 0u) << "a statement after the cut";

  // Below the cap every statement is complete, those without rows included.
  Handed whole;
  EXPECT_EQ(Spread(set, kGroupColumns, GroupRows({{1, "aaa"}, {2, "bbb"}}), whole), false);
  EXPECT_EQ(whole.grades.size(), 4u);

  // The server also stops at the row limit, below the cap.
  Handed limited;
  BatchLayout::Set fewRows = set;
  fewRows.rowLimit = 2;
  EXPECT_EQ(Spread(fewRows, kGroupColumns, GroupRows({{1, "aaa"}, {2, "bbb"}}), limited), true);
  EXPECT_EQ(limited.grades[0], std::vector<std::string>{"aaa"});
  EXPECT_EQ(limited.grades.size(), 1u);
}

// Where the shape has no ORDER BY, a statement's rows come in the group's
// order, not necessarily its own: rows that differ go alone; alike rows, or
// one row, read the same in any order.
TEST(BatchLayout, AnUnorderedStatementWithRowsThatDifferIsNotHanded) {
  const BatchLayout::Set set{true, false, 1000, 100, {0, 1, 2, 3}};
  Handed handed;
  EXPECT_EQ(
      Spread(set, kGroupColumns, GroupRows({{1, "4"}, {1, "3.5"}, {2, "ร"}, {2, "ร"}, {3, "1"}}), handed),
      false);
  EXPECT_EQ(handed.grades.count(0), 0u);
  EXPECT_EQ(handed.grades[1], (std::vector<std::string>{"ร", "ร"}));
  EXPECT_EQ(handed.grades[2], std::vector<std::string>{"1"});
  EXPECT_EQ(handed.grades[3], std::vector<std::string>{});
}

// Rows that do not fit the set: no more is taken from it (what was handed
// stands; the rest runs alone).
TEST(BatchLayout, RefusesRowsThatDoNotFitTheSet) {
  const BatchLayout::Set group{true, true, 1000, 100, {0, 1}};
  auto rows = [](std::vector<Value> second) {
    std::vector<std::vector<Value>> out = GroupRows({{1, "4"}});
    out.push_back(std::move(second));
    return out;
  };
  const Value one{std::int64_t{1}};
  const struct {
    BatchLayout::Set set;
    std::vector<std::string> columns;
    std::vector<std::vector<Value>> rows;
    const char* why;
  } cases[] = {
      {group, kGroupColumns,
       rows({Value{std::int64_t{3}}, one, one, Value{std::string("x")}, Value{std::int64_t{2}}}),
       "a place beyond the group"},
      {group, kGroupColumns,
       rows({Value{std::int64_t{0}}, one, one, Value{std::string("x")}, Value{std::int64_t{2}}}),
       "a place going back"},
      {group, kGroupColumns,
       rows({Value{std::string("x")}, one, one, Value{std::string("x")}, Value{std::int64_t{2}}}),
       "a place that is not a number"},
      {group, kGroupColumns,
       rows({Value{std::int64_t{2}}, one, one, Value{std::string("x")}, Value{std::int64_t{1}}}),
       "a total that does not add up"},
      {group, kGroupColumns, rows({Value{std::int64_t{2}}, one, one, Value{std::int64_t{2}}}),
       "a value missing"},
      {group, {"marksend_place", "marksend_row", "GradeName"}, GroupRows({{1, "4"}}), "no cost or total"},
      {{false, true, 0, 0, {0, 1}}, {"GradeName"}, {{Value{std::string("4")}}}, "one set for two statements"},
  };
  for (const auto& c : cases) {
    Handed handed;
    EXPECT_EQ(Spread(c.set, c.columns, c.rows, handed), std::nullopt) << c.why;
    EXPECT_EQ(handed.grades.count(1), 0u) << c.why;
  }
}

}  // namespace
}  // namespace marksend::db
