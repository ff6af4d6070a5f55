// Batches on PostgreSQL as groups the server keeps by name. psqlODBC sends a
// batch as text that the server plans statement by statement, and holds one
// result for each statement (some 13 KiB however few its rows), every result
// of a batch at once. So each statement shape of a batch (statement_shape.h)
// is prepared on the server once as a group: one statement that runs the
// shape once for each place of its parameters' arrays, as a subquery, and
// returns the rows of all the runs in place order, each led by its place,
// its number among the run's rows and what it costs as it arrives
// (batch_layout.h). The statements of a batch that share a shape go as one
// EXECUTE of their group: one round trip, one statement for the server to
// run instead of hundreds, one result for the driver to hold.
//
// The server stops sending a group's rows once they cost its cap, so a batch
// never holds more than its budget, whatever the data: a row costs its size
// on the server and a driver's share for each of its values.
//
// A group's subquery is planned once for all its places, not for each
// statement's own values, so where the shape has no ORDER BY its rows may
// come in another order than the statement gives alone. A statement whose
// rows then differ is not handed out (batch_layout.h) and runs alone, as its
// text: that costs nothing where a statement has one row or rows all alike,
// as nearly all have, while keeping such shapes out of groups made the
// 3,000-student sample's export some five times slower (their re-grades are
// most of its statements).
// Used only where the server says it is PostgreSQL.
// Thread rule: one thread at a time, like the connection.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/odbc/batch_layout.h"
#include "db/odbc/odbc_handles.h"
#include "db/odbc/odbc_result_reader.h"
#include "db/odbc/statement_batch.h"
#include "db/odbc/statement_canceller.h"
#include "db/statement_shape.h"

namespace marksend::db::odbc {

class ServerPlans {
 public:
  ServerPlans(SQLHDBC connection, StatementCanceller& canceller)
      : connection_(connection), canceller_(canceller) {}

  // Whether the server of connection is PostgreSQL.
  static bool ServerIsPostgreSql(SQLHDBC connection);

  // Fills text with the statements from begin on as EXECUTEs of their
  // groups, as many as limits let (limits.statements counting the groups),
  // each group's rows capped at its share of budget bytes, and layout with
  // the statements each result set answers; returns where the statements
  // end. That is begin when statements[begin] cannot go so: it has no shape,
  // holds ";", "?" or "$", has a limit (which rows come may then depend on
  // the plan), or its group is one the server would not prepare. The caller
  // sends that one as it would otherwise. A group is prepared by the first
  // batch text that uses it, which the caller then reports with BatchRan.
  size_t BatchText(const StatementTexts& statements, size_t begin, const BatchLimits& limits,
                   std::uint64_t budget, std::string& text, BatchLayout& layout);

  // Whether the last batch text ran. When it did not, the groups it was to
  // prepare are prepared alone (or no longer used when the server refuses).
  void BatchRan(bool ran);

  // The columns of the last batch text's set-th result set, as reader
  // describes them: what its statements' rows cost from then on, and
  // whether they may go packed from the next batch on.
  void SawColumns(size_t set, const ResultSetReader& reader);

  // What the rows of the last batch text's set-th result set cost, and how
  // many they were, for its first reached statements (when cut, the last's
  // perhaps not all of them); cut when the server stopped at the cap. The
  // next batches share their budget by what each group's statements were
  // seen to cost.
  void SawCost(size_t set, std::uint64_t cost, std::uint64_t rows, size_t reached, bool cut);

 private:
  struct Group {
    std::string name;     // empty when the server will not prepare it
    std::string prepare;  // its PREPARE, until it has gone with a batch that ran
    size_t parameters = 0;
    bool ordered = false;
    size_t columns = 0;       // the statement's own; 0 until seen
    std::vector<Column> own;  // the statement's own, once seen all readable from the server's text
    bool unreadable = false;  // a column's type is not: the rows go as columns
    bool packed = false;      // its PREPARE sends each row as one text
    // One statement's rows as last seen: their size on the server, and how
    // many; their cost is then known whatever the columns were known to be.
    bool seen = false;
    double statementBytes = 0;
    double statementRows = 0;
  };
  // A group's statements in the batch being built: each parameter's values
  // as the text of an array's elements.
  struct Member {
    Group* group = nullptr;
    size_t set = 0;  // its place among the batch's result sets
    size_t statements = 0;
    std::vector<std::string> values;
    std::uint64_t rowBytes = 0;  // what each of its rows was said to cost besides its size
  };
  static constexpr size_t kCapacity = 64;

  // Adds sql, the batch's index-th statement, to the batch being built;
  // false when it cannot go in it, where the batch then ends.
  bool AddStatement(const std::string& sql, size_t index, const BatchLimits& limits, BatchLayout& layout);
  // What the rows of each group of the batch being built may cost, within
  // budget, in the order of members_.
  std::vector<std::uint64_t> Caps(std::uint64_t budget) const;
  // What each row of group costs besides its size: the driver's share of
  // each of its values.
  static std::uint64_t RowBytes(const Group& group);
  // The batch's text: the PREPAREs of the groups it is the first to use,
  // then an EXECUTE of each group with its share of budget.
  void WriteText(std::uint64_t budget, std::string& text, BatchLayout& layout);
  // The group of a shape, its PREPARE made the first time; nullptr when no
  // more groups are kept.
  Group* GroupFor(const StatementShape& shape);
  // Gives group a new name and the PREPARE that makes it.
  void Name(const std::string& shapeText, Group& group);
  // The shape text group is kept under.
  const std::string& ShapeOf(const Group& group) const;
  // Runs sql alone; false when it fails.
  bool Run(const std::string& sql);

  SQLHDBC connection_;
  StatementCanceller& canceller_;
  StatementPtr statement_;
  std::unordered_map<std::string, Group> groups_;  // by shape text
  size_t named_ = 0;                               // groups named so far
  // The batch being built, reused by every BatchText:
  StatementShaper shaper_;
  StatementShape shape_;
  std::vector<Member> members_;
  size_t textBytes_ = 0;  // about the length of the text
  std::vector<Group*> preparing_;
  std::string sql_;  // the statement being added
};

}  // namespace marksend::db::odbc
