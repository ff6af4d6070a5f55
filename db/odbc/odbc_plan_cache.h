// The ODBC provider's prepared statements: one statement text with a "?" for
// each whole number (a statement's shape, statement_shape.h, or several
// joined as a batch) is prepared once with SQLPrepare, its numbers bound with
// SQLBindParameter, and run again with SQLExecute for every statement of that
// shape. Thread rule: one thread at a time, like the connection.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "db/odbc/odbc_handles.h"
#include "db/odbc/odbc_result_reader.h"
#include "db/odbc/statement_canceller.h"

namespace marksend::db::odbc {

class PlanCache {
 public:
  enum class Outcome {
    kDone,     // ran; its result sets went to read
    kRefused,  // the driver would not prepare it as given (or not run it so); it is not tried again
  };

  PlanCache(SQLHDBC connection, StatementCanceller& canceller)
      : connection_(connection), canceller_(canceller) {}

  // Runs text with values bound to its "?" in order and hands its result
  // sets to read (none when it touched no rows). Throws Error (through
  // context) only when reading the rows fails, or when the session is
  // interrupted (statement_canceller.h).
  Outcome Run(const std::string& text, const std::vector<std::int64_t>& values,
              const StatementContext& context, const std::function<void(ResultSetReader&)>& read);

 private:
  struct Prepared {
    StatementPtr statement;
    std::vector<SQLBIGINT> values;  // the bound buffers; never resized once bound
    std::vector<SQLLEN> indicators;
    SetColumns columns;
    std::uint64_t lastUse = 0;
  };
  static constexpr size_t kCapacity = 64;
  static constexpr size_t kRefusedCapacity = 256;

  Prepared* Find(const std::string& key, const std::string& text, const std::vector<std::int64_t>& values);
  void Refuse(const std::string& key);

  SQLHDBC connection_;
  StatementCanceller& canceller_;
  std::unordered_map<std::string, Prepared> prepared_;
  std::unordered_set<std::string> refused_;
  std::string key_;  // reused by every Run
  std::uint64_t uses_ = 0;
};

}  // namespace marksend::db::odbc
