// Owning handles of a SQLite connection and a prepared statement. Closing
// uses sqlite3_close_v2, so a handle may go before the statements still open
// on it. Thread rule: that of the SQLite connection.
#pragma once

#include <sqlite3.h>

#include <memory>

namespace marksend::db {

struct DatabaseCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

using DatabasePtr = std::unique_ptr<sqlite3, DatabaseCloser>;
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

}  // namespace marksend::db
