// The shape of a SELECT statement for the plan caches of the SQLite and
// ODBC providers and for the ODBC batches: statements that differ only in
// the whole numbers they compare with share one prepared statement, those
// numbers bound as its parameters (as SQL Server's simple parameterization
// does). Pure; thread-safe. fuzz/statement_shape_fuzz.cpp checks that the
// values put back give the statement's own tokens.
//
// Only a whole number right after a comparison operator (= == <> != < > <=
// >=) and after the statement's own FROM is lifted: there a bound value means
// exactly what the written one does, while a number in the result columns
// would change a column's name, and ORDER BY 1 or LIMIT 5 mean something
// else as parameters. A statement with parameters of its own, or that is not
// a SELECT, has no shape.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace marksend::db {

struct StatementShape {
  std::string text;                  // the statement with each lifted number written "?"
  std::vector<std::int64_t> values;  // the lifted numbers, in order
  // Whether the statement's own ORDER BY (outside parentheses) sets the
  // order of its rows; without it they come in whatever order its plan gives.
  bool ordered = false;
  // Whether LIMIT, OFFSET, FETCH or TOP stands anywhere in it: then even
  // which rows come may depend on the plan.
  bool limited = false;
};

// Fills shape and returns true when the statement is a SELECT with at least
// one number to lift; returns false otherwise (shape then holds nothing of use).
bool ShapeOfStatement(std::string_view sql, StatementShape& shape);

// ShapeOfStatement for statements one after another: one that differs from
// a statement shaped lately only in the numbers lifted from it (the same
// text around them, as many numbers, each still whole digits) gets its
// shape with its own numbers without being read again. Thread rule: one
// thread at a time.
class StatementShaper {
 public:
  bool Shape(std::string_view sql, StatementShape& shape);

 private:
  struct Reference {
    std::string sql;  // read in full
    StatementShape shape;
    std::vector<std::pair<size_t, size_t>> spans;  // where its lifted numbers stand
  };
  static constexpr size_t kReferences = 8;

  // Fills values when sql is the reference's statement with other digits at its spans.
  static bool SameShape(const Reference& reference, std::string_view sql, std::vector<std::int64_t>& values);

  std::vector<Reference> references_;  // the latest first
};

}  // namespace marksend::db
