// PostgreSQL's own prepared statements, for batches. psqlODBC sends a batch
// as text that the server plans statement by statement, which costs about
// what the statements themselves do; so each statement shape of a batch
// (statement_shape.h) is prepared on the server once, by name, and the batch
// goes as one text of EXECUTEs of those plans with the numbers written in:
// still one round trip, and no planning.
//
// Each shape is also prepared as a group: one statement that runs the shape
// once for each place of its parameters' arrays, as a subquery, and returns
// the rows of all the runs in place order, each led by its place and its
// number among the run's rows (batch_layout.h). The statements of a batch
// that share a shape then go as one EXECUTE of the group: the server runs
// one statement instead of hundreds, and the driver holds one result instead
// of one for each statement (psqlODBC some 13 KiB apiece, however few its
// rows). Used only where the server says it is PostgreSQL.
// Thread rule: one thread at a time, like the connection.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/odbc/batch_layout.h"
#include "db/odbc/odbc_handles.h"
#include "db/odbc/statement_batch.h"
#include "db/statement_shape.h"

namespace marksend::db::odbc {

class ServerPlans {
 public:
  explicit ServerPlans(SQLHDBC connection) : connection_(connection) {}

  // Whether the server of connection is PostgreSQL.
  static bool ServerIsPostgreSql(SQLHDBC connection);

  // Fills text with the statements from begin on as EXECUTEs of their
  // groups (or of their plans, for a shape whose group the server would not
  // prepare), as many as limits let (limits.statements counting the result
  // sets), preparing the shapes not seen before, and layout with the
  // statements each result set answers; returns where the statements end.
  // That is begin when statements[begin] cannot go so: it has no shape,
  // holds ";", "?" or "$", the server would not prepare it, a parameter is
  // not a number, or a value does not fit its parameter's type. The caller
  // sends that one as it would otherwise.
  // A group is prepared by the first batch text that uses it, which the
  // caller then reports with BatchRan.
  size_t BatchText(const std::vector<std::string>& statements, size_t begin, const BatchLimits& limits,
                   std::string& text, BatchLayout& layout);

  // Whether the last batch text ran. When it did not, the groups it was to
  // prepare are prepared alone (or no longer used when the server refuses).
  void BatchRan(bool ran);

 private:
  enum class ParameterType { kSmallint, kInteger, kBigint };
  struct Plan {
    bool usable = false;  // prepared, and every parameter a number
    std::string name;
    std::vector<ParameterType> types;
    std::string typeNames;     // as the server named them, "integer,bigint"
    std::string groupName;     // empty when the group cannot be used
    std::string groupPrepare;  // the group's PREPARE, until it has gone with a batch that ran
  };
  // The statements of one group of a batch being built: each parameter's
  // values as the text of an array's elements.
  struct Group {
    Plan* plan = nullptr;
    size_t set = 0;  // its place among the batch's result sets
    std::vector<std::string> values;
  };
  static constexpr size_t kCapacity = 64;

  // Adds sql, the batch's index-th statement, to the batch being built;
  // false when it cannot go in it, where the batch then ends.
  bool AddStatement(const std::string& sql, size_t index, const BatchLimits& limits, BatchLayout& layout);
  // The statement whose numbers are in numbers_ as an EXECUTE of its plan,
  // or added to its plan's group.
  bool AddSingle(const Plan& plan, size_t index, const BatchLimits& limits, BatchLayout& layout);
  bool AddToGroup(Plan& plan, size_t index, const BatchLimits& limits, BatchLayout& layout);
  // The batch's text: the PREPAREs of the groups it is the first to use, then an EXECUTE for each set.
  void WriteText(std::string& text);

  // The plan of a shape, prepared the first time; nullptr when no more plans are kept.
  Plan* PlanFor(const std::string& shapeText, size_t parameters);
  bool Prepare(const std::string& shapeText, Plan& plan);
  void PrepareGroup(const std::string& shapeText, Plan& plan);
  // Whether each value lies within the range of its parameter's type.
  static bool ValuesFitTypes(const Plan& plan, const std::vector<std::int64_t>& values);
  // names as pg_prepared_statements gives them ("integer,bigint"); false for
  // a type that is not a whole number or a numeric.
  static bool ReadTypes(std::string_view names, std::vector<ParameterType>& types);
  // Runs sql and gives the first column of the first row of its first
  // result with columns as text, read by the value rules.
  bool RunForText(const std::string& sql, std::string* firstValue);

  SQLHDBC connection_;
  StatementPtr statement_;
  std::unordered_map<std::string, Plan> plans_;  // by shape text
  // The batch being built, reused by every BatchText:
  StatementShape shape_;
  std::vector<Group> groups_;
  std::vector<std::string> executes_;  // the EXECUTE of each result set; a group's written last
  size_t textBytes_ = 0;               // about the length of the text
  std::vector<std::string> numbers_;   // the current statement's numbers as text
  std::vector<Plan*> preparing_;       // plans whose group the last batch text prepares
};

}  // namespace marksend::db::odbc
