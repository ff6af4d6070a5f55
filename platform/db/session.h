// An open connection of one database provider: the seam between the
// Connection/Query layer and SQLite or ODBC. A session is used by one thread
// at a time.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/value.h"

namespace marksend::db {

// All rows of one statement, fetched when the statement ran.
struct ResultSet {
  std::vector<std::string> columns;  // names as the database returned them
  std::vector<Value> cells;          // row after row, columns.size() each
  size_t RowCount() const { return columns.empty() ? 0 : cells.size() / columns.size(); }
  // The place of the column named name, ASCII case aside (the first of a
  // repeated name); nothing when there is none.
  std::optional<size_t> ColumnIndex(std::string_view name) const;
};

class Session {
 public:
  virtual ~Session() = default;
  // Runs one statement and fetches all its rows; throws Error with the
  // database's own message when the statement fails.
  virtual ResultSet Execute(const std::string& sql) = 0;

  // True when Prefetch sends several statements in one round trip.
  virtual bool BatchesStatements() const { return false; }

  // Runs statements that do not depend on each other's rows ahead of time,
  // in as few round trips as the provider can, and returns their results in
  // order; Execute then answers each of them, once, from what was fetched.
  // Returns nothing when the provider does not batch or the batch did not
  // run: the statements then run one by one when they come, and fail there
  // if they fail. Results not yet taken are dropped unless keepEarlier.
  virtual std::vector<ResultSet> Prefetch(const std::vector<std::string>& statements, bool keepEarlier) {
    (void)statements, (void)keepEarlier;
    return {};
  }
};

}  // namespace marksend::db
