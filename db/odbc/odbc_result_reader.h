// Reads what an executed ODBC statement returns into ResultSets: each set's
// column descriptions (which a prepared statement may keep from its first
// run) and every row, each value by the value rules. Thread rule: one thread
// at a time per statement handle.
#pragma once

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

// Reads up to wanted result sets that have columns, in order, skipping the
// row counts a batch may report between them, then closes the cursor so that
// the handle can run again. Descriptions in known are used, and those
// missing are added. Throws Error (through context) when the driver fails.
std::vector<ResultSet> ReadResultSets(SQLHSTMT statement, size_t wanted, SetColumns& known,
                                      const StatementContext& context);

}  // namespace marksend::db::odbc
