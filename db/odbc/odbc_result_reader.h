// Reads what an executed ODBC statement returns into ResultSets: each set's
// column descriptions (which a prepared statement may keep from its first
// run) and every row, each value by the value rules. Thread rule: one thread
// at a time per statement handle.
#pragma once

#include <string>
#include <vector>

#include "db/odbc/odbc_handles.h"
#include "db/session.h"

namespace marksend::db::odbc {

// How a column is fetched, from its SQL type.
enum class Fetch { kInteger, kFloat, kDecimal, kDate, kTime, kText };

struct Column {
  std::string name;
  Fetch fetch = Fetch::kText;
  SQLSMALLINT scale = 0;
};

// The column descriptions of each result set, by its place among the sets
// that have columns.
using SetColumns = std::vector<std::vector<Column>>;

// Reads the result sets of an executed statement, one row at a time: those
// that have columns, in order, skipping the row counts a batch may report
// between them. Descriptions in known are used, and those missing are
// added. Closes the cursor when it goes, so that the handle can run again.
// Throws Error (through context) when the driver fails.
class ResultSetReader {
 public:
  ResultSetReader(SQLHSTMT statement, SetColumns& known, const StatementContext& context);
  ~ResultSetReader();
  ResultSetReader(const ResultSetReader&) = delete;
  ResultSetReader& operator=(const ResultSetReader&) = delete;

  // Moves to the next set (the first, the first time); false when none is left.
  bool NextSet();
  const std::vector<std::string>& Columns() const { return names_; }
  const std::vector<Column>& Described() const { return *columns_; }
  // The set's columns' types as the driver names them (PostgreSQL's "int4").
  std::vector<std::string> TypeNames() const;
  // Appends the values of the set's next row to cells; false after its last.
  bool NextRow(std::vector<Value>& cells);

 private:
  SQLHSTMT s_;
  SetColumns& known_;
  const StatementContext& context_;
  bool started_ = false;
  size_t sets_ = 0;  // sets with columns met so far
  const std::vector<Column>* columns_ = nullptr;
  std::vector<std::string> names_;
};

// Reads up to wanted result sets whole.
std::vector<ResultSet> ReadResultSets(SQLHSTMT statement, size_t wanted, SetColumns& known,
                                      const StatementContext& context);

}  // namespace marksend::db::odbc
