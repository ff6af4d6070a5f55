#include "db/odbc/odbc_plan_cache.h"

#include <limits>

namespace marksend::db::odbc {

namespace {

// A number that fits is bound as an integer, as the written number would be
// typed; a larger one as a bigint. The key tells the two apart, so a prepared
// statement always keeps the parameter types it was prepared with.
bool FitsInteger(std::int64_t value) {
  return value >= std::numeric_limits<std::int32_t>::min() &&
         value <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

PlanCache::Outcome PlanCache::Run(const std::string& text, const std::vector<std::int64_t>& values,
                                  const StatementContext& context,
                                  const std::function<void(ResultSetReader&)>& read) {
  key_.assign(text).push_back('\0');
  for (const std::int64_t value : values) key_.push_back(FitsInteger(value) ? 'i' : 'b');
  if (refused_.count(key_)) return Outcome::kRefused;
  Prepared* prepared = Find(key_, text, values);
  if (!prepared) return Outcome::kRefused;
  std::copy(values.begin(), values.end(), prepared->values.begin());
  SQLHSTMT s = prepared->statement.get();
  const StatementCanceller::Running running(canceller_, s);
  const SQLRETURN rc = SQLExecute(s);
  if (rc == SQL_NO_DATA) {
    SQLFreeStmt(s, SQL_CLOSE);
    return Outcome::kDone;
  }
  if (!SQL_SUCCEEDED(rc)) {
    if (canceller_.Interrupted()) context.Fail(s);  // cancelled: the statement is not to blame
    // The statement's own text then runs, and says what is wrong if it fails too.
    prepared_.erase(key_);
    Refuse(key_);
    return Outcome::kRefused;
  }
  ResultSetReader reader(s, prepared->columns, context);
  read(reader);
  return Outcome::kDone;
}

PlanCache::Prepared* PlanCache::Find(const std::string& key, const std::string& text,
                                     const std::vector<std::int64_t>& values) {
  if (auto found = prepared_.find(key); found != prepared_.end()) {
    found->second.lastUse = ++uses_;
    return &found->second;
  }
  Prepared entry;
  entry.statement = NewStatement(connection_);
  if (!entry.statement) return nullptr;
  SQLHSTMT statement = entry.statement.get();
  WideString wide = Wide(text);
  SQLSMALLINT count = -1;
  if (!SQL_SUCCEEDED(SQLPrepareW(statement, wide.data(), static_cast<SQLINTEGER>(wide.size()))) ||
      !SQL_SUCCEEDED(SQLNumParams(statement, &count)) || count != static_cast<SQLSMALLINT>(values.size())) {
    Refuse(key);
    return nullptr;
  }
  if (prepared_.size() >= kCapacity) {
    auto oldest = prepared_.begin();
    for (auto it = prepared_.begin(); it != prepared_.end(); ++it)
      if (it->second.lastUse < oldest->second.lastUse) oldest = it;
    prepared_.erase(oldest);
  }
  Prepared& kept = prepared_.emplace(key, std::move(entry)).first->second;
  kept.values.assign(values.size(), 0);
  kept.indicators.assign(values.size(), 0);
  for (size_t k = 0; k < values.size(); ++k) {
    const SQLSMALLINT type = FitsInteger(values[k]) ? SQL_INTEGER : SQL_BIGINT;
    if (!SQL_SUCCEEDED(SQLBindParameter(statement, static_cast<SQLUSMALLINT>(k + 1), SQL_PARAM_INPUT,
                                        SQL_C_SBIGINT, type, 0, 0, &kept.values[k], 0,
                                        &kept.indicators[k]))) {
      prepared_.erase(key);
      Refuse(key);
      return nullptr;
    }
  }
  kept.lastUse = ++uses_;
  return &kept;
}

void PlanCache::Refuse(const std::string& key) {
  if (refused_.size() >= kRefusedCapacity) refused_.clear();
  refused_.insert(key);
}

}  // namespace marksend::db::odbc
