#include "platform/db/odbc_server_plans.h"

#include <limits>
#include <string_view>

namespace marksend::db::odbc {

namespace {

bool Fits(std::int64_t value, std::int64_t low, std::int64_t high) { return value >= low && value <= high; }

}  // namespace

bool ServerPlans::ServerIsPostgreSql(SQLHDBC connection) {
  SQLCHAR name[64] = {};
  SQLSMALLINT length = 0;
  return SQL_SUCCEEDED(SQLGetInfo(connection, SQL_DBMS_NAME, name, sizeof name, &length)) &&
         std::string_view(reinterpret_cast<const char*>(name)) == "PostgreSQL";
}

size_t ServerPlans::BatchText(const std::vector<std::string>& statements, size_t begin,
                              const BatchLimits& limits, std::string& text) {
  text.clear();
  size_t end = begin;
  for (; end < statements.size() && end - begin < limits.statements; ++end) {
    const std::string& sql = statements[end];
    // Each "?" of the shape must be a lifted number, and "$" and ";" are the
    // server's to read; a statement with any of them goes as it is.
    if (sql.find_first_of(";?$") != std::string::npos || !ShapeOfStatement(sql, shape_)) break;
    const Plan& plan = PlanFor(shape_.text, shape_.values.size());
    if (!plan.usable) break;
    bool fits = true;
    for (size_t k = 0; k < shape_.values.size() && fits; ++k) {
      const std::int64_t value = shape_.values[k];
      // Beyond its parameter's type a number would fail where the written
      // statement compares it without fault.
      fits =
          !(plan.types[k] == ParameterType::kSmallint &&
            !Fits(value, std::numeric_limits<std::int16_t>::min(),
                  std::numeric_limits<std::int16_t>::max())) &&
          !(plan.types[k] == ParameterType::kInteger &&
            !Fits(value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    }
    if (!fits) break;
    const size_t mark = text.size();
    if (!text.empty()) text += ";\n";
    text.append("EXECUTE ").append(plan.name).append("(");
    for (size_t k = 0; k < shape_.values.size(); ++k) {
      if (k > 0) text += ", ";
      text += std::to_string(shape_.values[k]);
    }
    text += ")";
    if (end > begin && text.size() > limits.textBytes) {
      text.resize(mark);
      break;
    }
  }
  return end;
}

const ServerPlans::Plan& ServerPlans::PlanFor(const std::string& shapeText, size_t parameters) {
  if (auto found = plans_.find(shapeText); found != plans_.end()) return found->second;
  static const Plan kNone;
  if (plans_.size() >= kCapacity) return kNone;
  Plan& plan = plans_[shapeText];
  plan.name = "marksend_plan_" + std::to_string(plans_.size());
  plan.usable = Prepare(shapeText, plan) && plan.types.size() == parameters;
  if (!plan.usable) RunForText("DEALLOCATE " + plan.name, nullptr);  // if it was made at all
  return plan;
}

bool ServerPlans::Prepare(const std::string& shapeText, Plan& plan) {
  std::string sql = "PREPARE " + plan.name + " AS ";
  size_t parameter = 0;
  for (const char c : shapeText) {
    if (c == '?')
      sql.append("$").append(std::to_string(++parameter));
    else
      sql += c;
  }
  if (!RunForText(sql, nullptr)) return false;
  std::string types;
  if (!RunForText("SELECT array_to_string(parameter_types, ',') FROM pg_prepared_statements WHERE name = '" +
                      plan.name + "'",
                  &types))
    return false;
  return ReadTypes(types, plan.types);
}

bool ServerPlans::ReadTypes(std::string_view names, std::vector<ParameterType>& types) {
  // The server gave each parameter the type of what it is compared with; a
  // plan whose parameters are not all whole numbers or numerics is not used.
  if (names.empty()) return true;
  size_t start = 0;
  for (;;) {
    const size_t comma = names.find(',', start);
    const std::string_view name =
        names.substr(start, comma == std::string_view::npos ? names.npos : comma - start);
    if (name == "smallint")
      types.push_back(ParameterType::kSmallint);
    else if (name == "integer")
      types.push_back(ParameterType::kInteger);
    else if (name == "bigint" || name == "numeric")
      types.push_back(ParameterType::kBigint);
    else
      return false;
    if (comma == std::string_view::npos) return true;
    start = comma + 1;
  }
}

bool ServerPlans::RunForText(const std::string& sql, std::string* firstValue) {
  if (!statement_) {
    SQLHANDLE raw = SQL_NULL_HANDLE;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection_, &raw))) return false;
    statement_.reset(raw);
  }
  SQLHSTMT s = statement_.get();
  WideString text = Wide(sql);
  const SQLRETURN rc = SQLExecDirectW(s, text.data(), static_cast<SQLINTEGER>(text.size()));
  bool ok = SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
  if (ok && firstValue) {
    firstValue->clear();
    SQLCHAR buffer[1024];
    SQLLEN length = 0;
    ok = SQL_SUCCEEDED(SQLFetch(s)) &&
         SQL_SUCCEEDED(SQLGetData(s, 1, SQL_C_CHAR, buffer, sizeof buffer, &length)) && length >= 0 &&
         static_cast<size_t>(length) < sizeof buffer;
    if (ok) firstValue->assign(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length));
  }
  SQLFreeStmt(s, SQL_CLOSE);
  return ok;
}

}  // namespace marksend::db::odbc
