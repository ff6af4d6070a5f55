#include "db/odbc/odbc_server_plans.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "base/error.h"
#include "db/odbc/odbc_result_reader.h"
#include "db/value.h"

namespace marksend::db::odbc {

namespace {

bool InRange(std::int64_t value, std::int64_t low, std::int64_t high) {
  return value >= low && value <= high;
}

// Appends shape to sql with its k-th "?" written as name followed by k.
void AppendNumbered(std::string_view shape, std::string_view name, std::string& sql) {
  size_t parameter = 0;
  for (const char c : shape) {
    if (c == '?')
      sql.append(name).append(std::to_string(++parameter));
    else
      sql += c;
  }
}

}  // namespace

bool ServerPlans::ServerIsPostgreSql(SQLHDBC connection) {
  SQLCHAR name[64] = {};
  SQLSMALLINT length = 0;
  return SQL_SUCCEEDED(SQLGetInfo(connection, SQL_DBMS_NAME, name, sizeof name, &length)) &&
         std::string_view(reinterpret_cast<const char*>(name)) == "PostgreSQL";
}

bool ServerPlans::ValuesFitTypes(const Plan& plan, const std::vector<std::int64_t>& values) {
  // Beyond its parameter's type a number would fail where the written
  // statement compares it without fault.
  for (size_t k = 0; k < values.size(); ++k) {
    if (plan.types[k] == ParameterType::kSmallint &&
        !InRange(values[k], std::numeric_limits<std::int16_t>::min(),
                 std::numeric_limits<std::int16_t>::max()))
      return false;
    if (plan.types[k] == ParameterType::kInteger &&
        !InRange(values[k], std::numeric_limits<std::int32_t>::min(),
                 std::numeric_limits<std::int32_t>::max()))
      return false;
  }
  return true;
}

size_t ServerPlans::BatchText(const std::vector<std::string>& statements, size_t begin,
                              const BatchLimits& limits, std::string& text, BatchLayout& layout) {
  layout.sets.clear();
  groups_.clear();
  executes_.clear();
  textBytes_ = 0;
  size_t end = begin;
  while (end < statements.size() && AddStatement(statements[end], end - begin, limits, layout)) ++end;
  WriteText(text);
  return end;
}

bool ServerPlans::AddStatement(const std::string& sql, size_t index, const BatchLimits& limits,
                               BatchLayout& layout) {
  // Each "?" of the shape must be a lifted number, and "$" and ";" are the
  // server's to read; a statement with any of them goes as it is.
  if (sql.find_first_of(";?$") != std::string::npos || !ShapeOfStatement(sql, shape_)) return false;
  Plan* plan = PlanFor(shape_.text, shape_.values.size());
  if (!plan || !plan->usable || !ValuesFitTypes(*plan, shape_.values)) return false;
  numbers_.resize(shape_.values.size());
  for (size_t k = 0; k < numbers_.size(); ++k) numbers_[k] = std::to_string(shape_.values[k]);
  return plan->groupName.empty() ? AddSingle(*plan, index, limits, layout)
                                 : AddToGroup(*plan, index, limits, layout);
}

bool ServerPlans::AddSingle(const Plan& plan, size_t index, const BatchLimits& limits, BatchLayout& layout) {
  std::string execute = "EXECUTE " + plan.name + "(";
  for (size_t k = 0; k < numbers_.size(); ++k) execute.append(k > 0 ? ", " : "").append(numbers_[k]);
  execute += ")";
  const size_t added = execute.size() + 2;
  // The first statement goes in whatever its size.
  if (layout.sets.size() >= limits.statements || (index > 0 && textBytes_ + added > limits.textBytes))
    return false;
  textBytes_ += added;
  executes_.push_back(std::move(execute));
  layout.sets.push_back({false, {index}});
  return true;
}

bool ServerPlans::AddToGroup(Plan& plan, size_t index, const BatchLimits& limits, BatchLayout& layout) {
  auto group = std::find_if(groups_.begin(), groups_.end(), [&](const Group& g) { return g.plan == &plan; });
  const bool opens = group == groups_.end();
  size_t added = opens ? plan.groupName.size() + 6 * numbers_.size() + 12 : 0;
  for (const std::string& number : numbers_) added += number.size() + 1;
  if ((opens && layout.sets.size() >= limits.statements) ||
      (index > 0 && textBytes_ + added > limits.textBytes))
    return false;
  textBytes_ += added;
  if (opens) {
    group = groups_.insert(groups_.end(),
                           Group{&plan, layout.sets.size(), std::vector<std::string>(numbers_.size())});
    executes_.emplace_back();  // written when the group is complete
    layout.sets.push_back({true, {}});
  }
  for (size_t k = 0; k < numbers_.size(); ++k)
    group->values[k].append(group->values[k].empty() ? "" : ",").append(numbers_[k]);
  layout.sets[group->set].statements.push_back(index);
  return true;
}

void ServerPlans::WriteText(std::string& text) {
  for (const Group& group : groups_) {
    std::string& execute = executes_[group.set];
    execute = "EXECUTE " + group.plan->groupName + "(";
    for (size_t k = 0; k < group.values.size(); ++k)
      execute.append(k > 0 ? ", '{" : "'{").append(group.values[k]).append("}'");
    execute += ")";
  }
  text.clear();
  preparing_.clear();
  for (const Group& group : groups_) {
    if (group.plan->groupPrepare.empty()) continue;
    text.append(text.empty() ? "" : ";\n").append(group.plan->groupPrepare);
    preparing_.push_back(group.plan);
  }
  for (const std::string& execute : executes_) text.append(text.empty() ? "" : ";\n").append(execute);
}

void ServerPlans::BatchRan(bool ran) {
  for (Plan* plan : preparing_) {
    // Whether a PREPARE before the statement that failed was kept is the
    // server's business: it is made again from nothing.
    if (!ran) {
      RunForText("DEALLOCATE " + plan->groupName, nullptr);
      if (!RunForText(plan->groupPrepare, nullptr)) plan->groupName.clear();
    }
    plan->groupPrepare.clear();
  }
  preparing_.clear();
}

ServerPlans::Plan* ServerPlans::PlanFor(const std::string& shapeText, size_t parameters) {
  if (auto found = plans_.find(shapeText); found != plans_.end()) return &found->second;
  if (plans_.size() >= kCapacity) return nullptr;
  Plan& plan = plans_[shapeText];
  plan.name = "marksend_plan_" + std::to_string(plans_.size());
  plan.usable = Prepare(shapeText, plan) && plan.types.size() == parameters;
  if (!plan.usable)
    RunForText("DEALLOCATE " + plan.name, nullptr);  // if it was made at all
  else
    PrepareGroup(shapeText, plan);
  return &plan;
}

bool ServerPlans::Prepare(const std::string& shapeText, Plan& plan) {
  std::string sql = "PREPARE " + plan.name + " AS ";
  AppendNumbered(shapeText, "$", sql);
  // The types the server gave the parameters come back in the same round trip.
  sql += "\n;\nSELECT array_to_string(parameter_types, ',') FROM pg_prepared_statements WHERE name = '" +
         plan.name + "'";
  std::string types;
  if (!RunForText(sql, &types)) return false;
  plan.typeNames = types;
  return ReadTypes(types, plan.types);
}

void ServerPlans::PrepareGroup(const std::string& shapeText, Plan& plan) {
  // The shape's parameters become the columns of the arrays' rows. The
  // statement stays a subquery of its own (its window function keeps it
  // from being merged into the outer one), planned as it is alone; its
  // row_number counts its rows in the order it gives them.
  std::string arrays, columns, parameters;
  for (size_t k = 1, start = 0; start <= plan.typeNames.size(); ++k) {
    size_t comma = plan.typeNames.find(',', start);
    if (comma == std::string::npos) comma = plan.typeNames.size();
    const std::string n = std::to_string(k);
    arrays.append(k > 1 ? ", " : "").append(plan.typeNames, start, comma - start).append("[]");
    parameters.append(k > 1 ? ", $" : "$").append(n);
    columns.append("marksend_").append(n).append(", ");
    start = comma + 1;
  }
  const std::string name = "marksend_group_" + plan.name.substr(plan.name.rfind('_') + 1);
  std::string sql = "PREPARE " + name + "(" + arrays +
                    ") AS\nSELECT marksend_args.marksend_place, marksend_rows.* FROM unnest(" + parameters +
                    ") WITH ORDINALITY AS marksend_args(" + columns +
                    "marksend_place)\nCROSS JOIN LATERAL (SELECT row_number() OVER () AS marksend_row, "
                    "marksend_statement.* FROM (";
  AppendNumbered(shapeText, "marksend_args.marksend_", sql);
  // On a line of its own: the statement may end in a comment.
  sql += "\n) AS marksend_statement) AS marksend_rows\nORDER BY 1, 2";
  plan.groupName = name;
  plan.groupPrepare = std::move(sql);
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
  if (!statement_ && !(statement_ = NewStatement(connection_))) return false;
  SQLHSTMT s = statement_.get();
  WideString text = Wide(sql);
  const SQLRETURN rc = SQLExecDirectW(s, text.data(), static_cast<SQLINTEGER>(text.size()));
  bool ok = SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
  if (ok && firstValue) {
    const std::string what = "PostgreSQL";
    try {
      SetColumns columns;
      const std::vector<ResultSet> sets = ReadResultSets(s, 1, columns, StatementContext{sql, what});
      ok = !sets.empty() && sets.front().RowCount() > 0;
      if (ok) *firstValue = AsText(sets.front().cells.front());
    } catch (const Error&) {
      ok = false;
    }
  }
  SQLFreeStmt(s, SQL_CLOSE);
  return ok;
}

}  // namespace marksend::db::odbc
