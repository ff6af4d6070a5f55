// An open connection of one database provider: the seam between the
// Connection/Query layer and SQLite or ODBC. A session is used by one thread
// at a time.
#pragma once

#include <functional>
#include <memory>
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

// Statements to fetch ahead, by number, each text written when it is sent:
// a batch of the export's statements, each a long beginning shared by all
// and a few numbers, would hold more as whole texts than as their rows.
struct StatementTexts {
  size_t count = 0;
  std::function<void(size_t statement, std::string& sql)> write;  // writes the statement's text to sql
  size_t heldBytes = 0;                                           // what the caller holds of them
};

// The texts of statements, as they are: statements must outlive the result.
inline StatementTexts TextsOf(const std::vector<std::string>& statements) {
  size_t held = 0;
  for (const std::string& sql : statements) held += sizeof sql + sql.size();
  return {statements.size(), [&statements](size_t k, std::string& sql) { sql = statements[k]; }, held};
}

// Thread rule: Execute and Prefetch may be called from two threads at once
// (the export's writer and its fetching thread; the session runs one
// statement at a time); Interrupt and Resume from any thread; the rest from
// one thread at a time.
class Session {
 public:
  virtual ~Session() = default;
  // Runs one statement and fetches all its rows; throws Error with the
  // database's own message when the statement fails.
  virtual ResultSet Execute(const std::string& sql) = 0;

  // True when the provider can fetch statements ahead (StartWindow, Prefetch).
  virtual bool BatchesStatements() const { return false; }

  // Starts a window of units of work (students) whose statements are fetched
  // ahead; previousUnits is how many the window before it covered (0 for the
  // first), budget about the most bytes a window may hold (its rows as they
  // arrive and its statements). Returns how many units, from the next one
  // on, the caller is to fetch ahead with Prefetch; 0 when the next unit is
  // to run one by one.
  virtual size_t StartWindow(size_t previousUnits, size_t budget) {
    (void)previousUnits;
    (void)budget;
    return 0;
  }

  // Receives a result Prefetch fetched: the statement's place among those
  // given, and its rows.
  using Take = std::function<void(size_t statement, ResultSet&& result)>;

  // Runs statements that do not depend on each other's rows ahead of time,
  // in as few round trips as the provider can, and hands each result it
  // fetched to take, once; a statement not handed was not fetched, and runs
  // when it comes (failing there if it fails). Statements whose rows may
  // come in another order than they come alone are not handed. Stops once
  // their rows would hold more than about budget bytes as they arrive, and
  // then returns true: the statements not handed were cut off.
  virtual bool Prefetch(const StatementTexts& statements, size_t budget, const Take& take) {
    (void)statements;
    (void)budget;
    (void)take;
    return false;
  }

  // Opens another session to the same database, to fetch ahead beside this
  // one on a thread of its own; nullptr where the provider cannot. Interrupt
  // and Resume on this session reach it too.
  virtual std::unique_ptr<Session> OpenSibling() { return nullptr; }

  // Cancels the statement running now and fails every statement that would
  // start, until Resume: for a run asked to stop.
  virtual void Interrupt() {}
  virtual void Resume() {}
};

}  // namespace marksend::db
