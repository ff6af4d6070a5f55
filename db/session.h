// An open connection of one database provider: the seam between the
// Connection/Query layer and SQLite or ODBC. A session is used by one thread
// at a time.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/value.h"

namespace marksend::db {

// All rows of one statement, fetched when the statement ran.
struct ResultSet {
  std::vector<std::string> columns;  // names as the database returned them
  std::vector<Value> cells;          // row after row, columns.size() each
  size_t RowCount() const { return columns.empty() ? 0 : cells.size() / columns.size(); }
  // The place of the column named name, ASCII case aside (the first of a
  // repeated name); nothing when there is none.
  std::optional<size_t> ColumnIndex(std::string_view name) const;
  // About the memory the result holds, for budgets.
  size_t Bytes() const;
};

class Session {
 public:
  virtual ~Session() = default;
  // Runs one statement and fetches all its rows; throws Error with the
  // database's own message when the statement fails.
  virtual ResultSet Execute(const std::string& sql) = 0;

  // True when the provider can fetch statements ahead (StartWindow, Prefetch).
  virtual bool BatchesStatements() const { return false; }

  // Starts a window of units of work (students) whose statements are fetched
  // ahead, dropping the results not taken. Returns how many units, from the
  // next one on, the caller is to fetch ahead with Prefetch; 0 when the next
  // unit is to run one by one (the caller then starts a window for the unit
  // after it).
  virtual size_t StartWindow() { return 0; }

  // Runs statements that do not depend on each other's rows ahead of time,
  // in as few round trips as the provider can, and returns for each from
  // returnedFrom on its result, or nullptr where it was not fetched (it then
  // runs when it comes, and fails there if it fails). Execute answers each
  // fetched statement, once, from what was fetched: those before laterFrom
  // until the next StartWindow, those from laterFrom on (for a later window)
  // until they are taken. A result returned here stays valid until the next
  // Prefetch or StartWindow.
  static constexpr size_t kNone = static_cast<size_t>(-1);
  virtual std::vector<const ResultSet*> Prefetch(const std::vector<std::string>& statements,
                                                 size_t returnedFrom = 0, size_t laterFrom = kNone) {
    (void)statements;
    (void)returnedFrom;
    (void)laterFrom;
    return {};
  }
};

}  // namespace marksend::db
