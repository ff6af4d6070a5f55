// Which statements of a batch each of its result sets answers, and the
// statements' own results from those sets, handed out row by row as they are
// read. A set answers one statement as it is, or several of one shape run as
// one statement (a group). A group's rows each lead with the place of their
// statement in the group (from 1), the row's number within that statement's
// rows and what the row costs as it arrives, and end with the running total
// of those costs; the server stops sending them once that total reaches the
// group's cap, or at its row limit. A packed group's row is one text: the
// place and the running total, then the statement's row as a record
// (record_text.h), "3 5120 (1,x)". Pure; thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "db/session.h"

namespace marksend::db {

namespace odbc {
struct Column;
}

struct BatchLayout {
  struct Set {
    bool grouped = false;
    // A group's statements set the order of their rows (ORDER BY). Where
    // they do not, a statement's rows come in the order of the group's
    // plan, which need not be its own: such a statement with rows that
    // differ is not handed out, and runs alone.
    bool ordered = true;
    std::uint64_t cap = 0;           // a group's: what its rows may cost
    std::uint64_t rowLimit = 0;      // a group's: the most rows the server sends
    std::vector<size_t> statements;  // from the batch's first statement on; a group's in place order
    // A packed group's: its statements' own columns, each row one text of them.
    const std::vector<odbc::Column>* packed = nullptr;
  };
  std::vector<Set> sets;  // in the order the batch returns them
};

// The results of one set of a batch, handed to take as its rows are given.
class SetSpreader {
 public:
  static constexpr size_t kLeading = 3;   // a group's: place, row number, cost
  static constexpr size_t kTrailing = 1;  // a group's: the running total

  // For set, whose rows have columns.
  SetSpreader(const BatchLayout::Set& set, std::vector<std::string> columns, const Session::Take& take);

  // The set's next row (moved from); false when the rows do not fit the set
  // (no more are then taken: the statements not handed run alone).
  bool Row(std::vector<Value>& cells);
  // After the last row: hands out what is complete. Returns whether the
  // server cut the rows off at the cap or the row limit; then the last
  // statement with rows, and those after it, are not handed.
  bool Finish();

  // What the rows handed so far cost (a group's), or hold (a set's).
  std::uint64_t Cost() const { return cost_; }
  // How many of a group's statements its rows reached so far, and how many
  // rows came.
  size_t Reached() const { return static_cast<size_t>(place_); }
  std::uint64_t Rows() const { return rows_; }

 private:
  void HandGroupStatement();
  void HandEmptyUpTo(std::uint64_t place);

  const BatchLayout::Set& set_;
  std::vector<std::string> columns_;  // the statements' own
  const Session::Take& take_;
  bool fits_;
  std::uint64_t place_ = 0;  // a group's current statement; 0 before its first row
  std::uint64_t total_ = 0;  // the last row's running total
  std::uint64_t rows_ = 0;   // a group's rows so far
  std::uint64_t cost_ = 0;
  ResultSet current_;  // the current statement's rows
  bool allAlike_ = true;
  bool unreadable_ = false;      // a packed row of the current statement could not be read
  std::vector<Value> unpacked_;  // a packed row's values
};

}  // namespace marksend::db
