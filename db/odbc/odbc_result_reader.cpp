#include "db/odbc/odbc_result_reader.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "base/utf16.h"
#include "db/odbc/text_values.h"

namespace marksend::db::odbc {

namespace {

// SQL Server's own codes for time(n) and datetimeoffset, which FreeTDS uses too.
constexpr SQLSMALLINT kSqlServerTime = -154;
constexpr SQLSMALLINT kSqlServerDateTimeOffset = -155;

Fetch FetchFor(SQLSMALLINT type) {
  switch (type) {
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
      return Fetch::kInteger;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return Fetch::kFloat;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
      return Fetch::kDecimal;
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIMESTAMP:
    case SQL_DATE:
    case SQL_TIMESTAMP:
    case kSqlServerDateTimeOffset:
      return Fetch::kDate;
    case SQL_TYPE_TIME:
    case SQL_TIME:
    case kSqlServerTime:
      return Fetch::kTime;
    default:
      return Fetch::kText;  // characters, and anything else in its text form
  }
}

// Reads column descriptions and values of the current row.
class ValueReader {
 public:
  ValueReader(SQLHSTMT statement, const StatementContext& context) : s_(statement), context_(context) {}

  std::vector<Column> Describe(SQLSMALLINT count) const {
    std::vector<Column> columns;
    for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(count); ++c) {
      WideString name(256, 0);
      SQLSMALLINT length = 0, type = 0, scale = 0;
      SQLULEN size = 0;
      SQLRETURN rc = SQLDescribeColW(s_, c, name.data(), static_cast<SQLSMALLINT>(name.size()), &length,
                                     &type, &size, &scale, nullptr);
      if (SQL_SUCCEEDED(rc) && length >= static_cast<SQLSMALLINT>(name.size())) {
        name.assign(static_cast<size_t>(length) + 1, 0);
        rc = SQLDescribeColW(s_, c, name.data(), static_cast<SQLSMALLINT>(name.size()), &length, &type, &size,
                             &scale, nullptr);
      }
      if (!SQL_SUCCEEDED(rc)) context_.Fail(s_);
      columns.push_back({Narrow(name.data(), std::min<size_t>(static_cast<size_t>(length), name.size() - 1)),
                         FetchFor(type), scale});
    }
    return columns;
  }

  // Appends the values of the row the cursor is on.
  void Row(const std::vector<Column>& columns, std::vector<Value>& cells) const {
    for (SQLUSMALLINT c = 0; c < columns.size(); ++c)
      cells.push_back(Cell(static_cast<SQLUSMALLINT>(c + 1), columns[c]));
  }

 private:
  // Reads into target; false when the value is NULL.
  bool Get(SQLUSMALLINT c, SQLSMALLINT cType, void* target, SQLLEN size) const {
    SQLLEN indicator = 0;
    if (!SQL_SUCCEEDED(SQLGetData(s_, c, cType, target, size, &indicator))) context_.Fail(s_);
    return indicator != SQL_NULL_DATA;
  }

  Value Cell(SQLUSMALLINT c, const Column& column) const {
    switch (column.fetch) {
      case Fetch::kInteger: {
        SQLBIGINT value = 0;
        if (!Get(c, SQL_C_SBIGINT, &value, 0)) return Null{};
        return static_cast<std::int64_t>(value);
      }
      case Fetch::kFloat: {
        SQLDOUBLE value = 0;
        if (!Get(c, SQL_C_DOUBLE, &value, 0)) return Null{};
        return static_cast<double>(value);
      }
      case Fetch::kDecimal:
        return Decimal(c, column);
      case Fetch::kDate: {
        SQL_TIMESTAMP_STRUCT value{};
        if (!Get(c, SQL_C_TYPE_TIMESTAMP, &value, sizeof value)) return Null{};
        return DateTime{value.year, value.month, value.day, value.hour, value.minute, value.second};
      }
      case Fetch::kTime: {
        SQL_TIME_STRUCT value{};
        if (!Get(c, SQL_C_TYPE_TIME, &value, sizeof value)) return Null{};
        DateTime time;  // a bare time lies on the zero day, as in Access
        time.hour = value.hour, time.minute = value.minute, time.second = value.second;
        return time;
      }
      case Fetch::kText:
        break;
    }
    return Text(c);
  }

  Value Decimal(SQLUSMALLINT c, const Column& column) const {
    char buffer[160] = {};
    if (!Get(c, SQL_C_CHAR, buffer, sizeof buffer)) return Null{};
    return DecimalValue(buffer, column.scale);
  }

  // Text of any length: SQLGetData hands it over piece by piece.
  Value Text(SQLUSMALLINT c) const {
    std::u16string text;
    SQLWCHAR buffer[2048];
    constexpr SQLLEN kBytes = sizeof buffer;
    constexpr size_t kUnits = sizeof buffer / sizeof buffer[0];
    for (;;) {
      SQLLEN indicator = 0;
      const SQLRETURN rc = SQLGetData(s_, c, SQL_C_WCHAR, buffer, kBytes, &indicator);
      if (rc == SQL_NO_DATA) break;  // the previous piece was the last
      if (!SQL_SUCCEEDED(rc)) context_.Fail(s_);
      if (indicator == SQL_NULL_DATA) return Null{};
      const bool cut =
          indicator == SQL_NO_TOTAL || indicator > kBytes - static_cast<SQLLEN>(sizeof(SQLWCHAR));
      const size_t units = cut ? kUnits - 1 : static_cast<size_t>(indicator) / sizeof(SQLWCHAR);
      text.append(buffer, buffer + units);
      if (!cut) break;
    }
    return Utf16ToUtf8(text);
  }

  SQLHSTMT s_;
  const StatementContext& context_;
};

}  // namespace

ResultSetReader::ResultSetReader(SQLHSTMT statement, SetColumns& known, const StatementContext& context)
    : s_(statement), known_(known), context_(context) {}

ResultSetReader::~ResultSetReader() { SQLFreeStmt(s_, SQL_CLOSE); }

bool ResultSetReader::NextSet() {
  for (;;) {
    if (started_) {
      const SQLRETURN rc = SQLMoreResults(s_);
      if (rc == SQL_NO_DATA) return false;
      if (!SQL_SUCCEEDED(rc)) context_.Fail(s_);
    }
    started_ = true;
    SQLSMALLINT count = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(s_, &count))) context_.Fail(s_);
    if (count == 0) continue;  // a row count between the sets of a batch
    const size_t at = sets_++;
    if (known_.size() <= at || known_[at].size() != static_cast<size_t>(count)) {
      known_.resize(at + 1);
      known_[at] = ValueReader(s_, context_).Describe(count);
    }
    columns_ = &known_[at];
    names_.clear();
    for (const Column& column : *columns_) names_.push_back(column.name);
    return true;
  }
}

std::vector<std::string> ResultSetReader::TypeNames() const {
  std::vector<std::string> names;
  for (SQLUSMALLINT c = 1; c <= columns_->size(); ++c) {
    SQLWCHAR name[128] = {};
    SQLSMALLINT bytes = 0;
    if (!SQL_SUCCEEDED(SQLColAttributeW(s_, c, SQL_DESC_TYPE_NAME, name, sizeof name, &bytes, nullptr)))
      context_.Fail(s_);
    const size_t units = std::min<size_t>(static_cast<size_t>(bytes) / sizeof(SQLWCHAR), std::size(name) - 1);
    names.push_back(Narrow(name, units));
  }
  return names;
}

bool ResultSetReader::NextRow(std::vector<Value>& cells) {
  const SQLRETURN rc = SQLFetch(s_);
  if (rc == SQL_NO_DATA) return false;
  if (!SQL_SUCCEEDED(rc)) context_.Fail(s_);
  ValueReader(s_, context_).Row(*columns_, cells);
  return true;
}

std::vector<ResultSet> ReadResultSets(SQLHSTMT statement, size_t wanted, SetColumns& known,
                                      const StatementContext& context) {
  ResultSetReader reader(statement, known, context);
  std::vector<ResultSet> sets;
  while (sets.size() < wanted && reader.NextSet()) {
    ResultSet& result = sets.emplace_back();
    result.columns = reader.Columns();
    while (reader.NextRow(result.cells)) {
    }
  }
  return sets;
}

}  // namespace marksend::db::odbc
