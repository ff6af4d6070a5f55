#include "db/packed_result.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace marksend::db {
namespace {

// Every kind of value, at its edges, comes back exactly, and results packed
// one after another come back one by one.
TEST(PackedResult, GivesBackExactlyWhatWasPacked) {
  const std::vector<ResultSet> results = {
      {{"PersonID", "GradeName", "GPA", "BirthDate", "note", "GPA"},
       {Value{std::int64_t{177}}, Value{std::string("4")}, Value{3.25}, Value{DateTime{2010, 3, 15, 0, 0, 0}},
        Value{Null{}}, Value{-0.0}, Value{std::numeric_limits<std::int64_t>::min()}, Value{std::string()},
        Value{std::numeric_limits<double>::max()}, Value{DateTime{}}, Value{std::string(300, 'x') + "ไทย😀"},
        Value{std::numeric_limits<double>::denorm_min()}}},
      {{"n"}, {}},
      {{}, {}},
      {{"ReGradeID"}, {Value{std::numeric_limits<std::int64_t>::max()}, Value{std::int64_t{-1}}}},
  };
  std::string packed;
  for (const ResultSet& result : results) Pack(result, packed);
  size_t at = 0;
  for (const ResultSet& expected : results) {
    const ResultSet actual = Unpack(packed, at);
    EXPECT_EQ(actual.columns, expected.columns);
    EXPECT_EQ(actual.cells, expected.cells);
  }
  EXPECT_EQ(at, packed.size());
  // -0.0 == 0.0, so its sign is checked on its own.
  at = 0;
  EXPECT_TRUE(std::signbit(std::get<double>(Unpack(packed, at).cells[5])));
}

}  // namespace
}  // namespace marksend::db
