#include "db/odbc/record_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace marksend::db::odbc {
namespace {

const Column kText{"t", Fetch::kText, 0};
const Column kWhole{"n", Fetch::kInteger, 0};
const Column kExact{"d", Fetch::kDecimal, 2};

// Records as PostgreSQL writes them, and what they read as; nullopt where
// the record is refused.
TEST(RecordText, ReadsTheServersRecordsAndRefusesWhatItCannotVouchFor) {
  struct Case {
    std::string record;
    std::vector<Column> columns;
    std::optional<std::vector<Value>> values;
  };
  const std::vector<Case> cases = {
      {"(1,ม.1/2,12.50)",
       {kWhole, kText, kExact},
       std::vector<Value>{std::int64_t{1}, std::string("ม.1/2"), 12.5}},
      // NULL is nothing; an empty text is quoted.
      {"(,\"\",)", {kWhole, kText, kText}, std::vector<Value>{Null{}, std::string(), Null{}}},
      {"()", {kText}, std::vector<Value>{Null{}}},
      // Quotes and backslashes doubled inside quotes; commas, parentheses and spaces quoted.
      {"(\"a \"\"b\"\" \\\\c, (d)\")", {kText}, std::vector<Value>{std::string("a \"b\" \\c, (d)")}},
      {"(\"x\",2)", {kText, kWhole}, std::vector<Value>{std::string("x"), std::int64_t{2}}},
      // Too few or too many values, or not a record.
      {"(1)", {kWhole, kWhole}, std::nullopt},
      {"(1,2,3)", {kWhole, kWhole}, std::nullopt},
      {"1,2", {kWhole, kWhole}, std::nullopt},
      {"(\"open)", {kText}, std::nullopt},
      {"(\"a\"b)", {kText}, std::nullopt},
      // Values the driver may read otherwise: not a whole number, a line break, infinity.
      {"(t)", {kWhole}, std::nullopt},
      {"(\"a\nb\")", {kText}, std::nullopt},
      {"(NaN)", {kExact}, std::nullopt},
      {"(infinity)", {Column{"b", Fetch::kDate, 0}}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<Value> out = {std::string("before")};
    const bool read = ReadRecord(c.record, c.columns, out);
    EXPECT_EQ(read, c.values.has_value()) << c.record;
    std::vector<Value> expected = {std::string("before")};
    if (read && c.values) expected.insert(expected.end(), c.values->begin(), c.values->end());
    EXPECT_EQ(out, expected) << c.record;
  }
}

// Dates and times in the server's ISO form, read as the driver reads them.
TEST(RecordText, ReadsDatesAndTimesOnlyInTheirPlainForms) {
  const Column date{"d", Fetch::kDate, 0};
  const Column time{"t", Fetch::kTime, 0};
  std::vector<Value> out;
  ASSERT_TRUE(ReadRecord("(2010-03-15,\"2024-05-01 08:30:15.25\",07:45:00)", {date, date, time}, out));
  EXPECT_EQ(out, (std::vector<Value>{DateTime{2010, 3, 15, 0, 0, 0}, DateTime{2024, 5, 1, 8, 30, 15},
                                     DateTime{1899, 12, 30, 7, 45, 0}}));
  for (const char* refused :
       {"(\"2000-01-01 BC\")", "(10000-01-01)", "(2000-13-01)", "(\"2000-01-01 24:00:00\")"})
    EXPECT_FALSE(ReadRecord(refused, {date}, out)) << refused;
  EXPECT_FALSE(ReadRecord("(24:00:00)", {time}, out));
}

}  // namespace
}  // namespace marksend::db::odbc
