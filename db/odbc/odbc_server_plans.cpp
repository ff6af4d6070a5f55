#include "db/odbc/odbc_server_plans.h"

#include <algorithm>
#include <string_view>

#include "base/error.h"
#include "db/odbc/text_values.h"

namespace marksend::db::odbc {

namespace {

// What the driver holds for each value of a row besides its text (a field
// and a block of its own), and the columns assumed before a group's first
// rows show how many it has.
constexpr std::uint64_t kValueBytes = 48;
constexpr size_t kUnseenColumns = 32;
// About the place and the running total before a packed row's record.
constexpr std::uint64_t kPackedNumbersBytes = 16;
// What the export keeps of a packed statement besides its rows: the entry
// with its text and its packed result, and their blocks.
constexpr std::uint64_t kPackedStatementBytes = 96;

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

// The PREPARE of the group of shape: its numbers become the columns of the
// arrays' rows, all bigint (a whole number compares as written with a column
// of any number type). The statement stays a subquery of its own (its window
// function keeps it from being merged into the outer one); its row_number
// counts its rows in the order it gives them. The running total is of the
// rows in the order they are sent, and stops them at the cap ($n+1); a row
// costs its size and $n+2 for its values. The rows come in place order
// without a sort of them all, so the LIMIT ($n+3, the most rows the cap lets
// through) stops the server running statements past the cap. Packed, each
// row goes as one text, its place and running total before its record's
// text: one value in the driver instead of four and one for each column. A
// packed row then costs less in the driver than the export keeps of it, so
// it costs its text twice, and a statement's first row what the statement's
// own entry holds.
std::string GroupPrepare(const std::string& name, const std::string& shapeText, size_t parameters,
                         bool packed) {
  std::string arrays, unnested, columns;
  for (size_t k = 1; k <= parameters; ++k) {
    const std::string n = std::to_string(k);
    arrays.append("bigint[], ");
    unnested.append(k > 1 ? ", $" : "$").append(n);
    columns.append("marksend_").append(n).append(", ");
  }
  const std::string cap = "$" + std::to_string(parameters + 1);
  const std::string valueBytes = "$" + std::to_string(parameters + 2);
  const std::string rowLimit = "$" + std::to_string(parameters + 3);
  const std::string total =
      "sum(marksend_rows.marksend_size) OVER (ORDER BY marksend_args.marksend_place, "
      "marksend_rows.marksend_row ROWS UNBOUNDED PRECEDING) AS marksend_total\nFROM unnest(" +
      unnested + ") WITH ORDINALITY AS marksend_args(" + columns + "marksend_place)\nCROSS JOIN LATERAL (";
  std::string sql = "PREPARE " + name + "(" + arrays + "bigint, bigint, bigint) AS\n";
  if (packed) {
    sql +=
        "SELECT marksend_place || ' ' || marksend_total || ' ' || marksend_packed AS marksend_packed FROM ("
        "SELECT marksend_args.marksend_place, "
        "marksend_rows.marksend_row, marksend_rows.marksend_packed, marksend_rows.marksend_size, " +
        total + "SELECT marksend_row, marksend_packed, 2 * octet_length(marksend_packed) + " + valueBytes +
        " + CASE WHEN marksend_row = 1 THEN " + std::to_string(kPackedStatementBytes) +
        " ELSE 0 END AS marksend_size FROM (SELECT row_number() OVER () AS marksend_row, "
        "marksend_statement::text AS marksend_packed FROM (\n";
  } else {
    sql += "SELECT * FROM (SELECT marksend_args.marksend_place, marksend_rows.*, " + total +
           "SELECT row_number() OVER () AS marksend_row, pg_column_size(marksend_statement.*) + " +
           valueBytes + " AS marksend_size, marksend_statement.* FROM (\n";
  }
  AppendNumbered(shapeText, "marksend_args.marksend_", sql);
  // On a line of its own: the statement may end in a comment.
  sql += "\n) AS marksend_statement";
  sql += packed ? ") AS marksend_numbered" : "";
  sql += ") AS marksend_rows) AS marksend_capped\nWHERE marksend_total - marksend_size < " + cap +
         "\nORDER BY marksend_place, marksend_row LIMIT " + rowLimit;
  return sql;
}

}  // namespace

bool ServerPlans::ServerIsPostgreSql(SQLHDBC connection) {
  SQLCHAR name[64] = {};
  SQLSMALLINT length = 0;
  return SQL_SUCCEEDED(SQLGetInfo(connection, SQL_DBMS_NAME, name, sizeof name, &length)) &&
         std::string_view(reinterpret_cast<const char*>(name)) == "PostgreSQL";
}

size_t ServerPlans::BatchText(const StatementTexts& statements, size_t begin, const BatchLimits& limits,
                              std::uint64_t budget, std::string& text, BatchLayout& layout) {
  layout.sets.clear();
  members_.clear();
  textBytes_ = 0;
  size_t end = begin;
  while (end < statements.count) {
    statements.write(end, sql_);
    if (!AddStatement(sql_, end - begin, limits, layout)) break;
    ++end;
  }
  WriteText(budget, text, layout);
  return end;
}

bool ServerPlans::AddStatement(const std::string& sql, size_t index, const BatchLimits& limits,
                               BatchLayout& layout) {
  // Each "?" of the shape must be a lifted number, and "$" and ";" are the
  // server's to read; a statement with any of them goes as it is.
  if (sql.find_first_of(";?$") != std::string::npos || !shaper_.Shape(sql, shape_) || shape_.limited)
    return false;
  Group* group = GroupFor(shape_);
  if (!group || group->name.empty()) return false;
  auto member =
      std::find_if(members_.begin(), members_.end(), [&](const Member& m) { return m.group == group; });
  const bool opens = member == members_.end();
  size_t added = opens ? group->name.size() + 6 * shape_.values.size() + 40 : 0;
  for (const std::int64_t value : shape_.values) added += std::to_string(value).size() + 1;
  // The first statement goes in whatever its size.
  if ((opens && layout.sets.size() >= limits.statements) ||
      (index > 0 && textBytes_ + added > limits.textBytes))
    return false;
  textBytes_ += added;
  if (opens) {
    member = members_.insert(members_.end(), Member{group, layout.sets.size(), 0, {}});
    member->values.resize(shape_.values.size());
    layout.sets.push_back({true, group->ordered, 0, 0, {}});
  }
  for (size_t k = 0; k < shape_.values.size(); ++k)
    member->values[k].append(member->values[k].empty() ? "" : ",").append(std::to_string(shape_.values[k]));
  ++member->statements;
  layout.sets[member->set].statements.push_back(index);
  return true;
}

std::vector<std::uint64_t> ServerPlans::Caps(std::uint64_t budget) const {
  // What each group's rows are foreseen to cost: a group not yet seen costs
  // what the others cost on average, each statement alike when none is seen.
  const auto statementCost = [](const Group& group) {
    return group.statementBytes + group.statementRows * static_cast<double>(RowBytes(group));
  };
  double seenCost = 0;
  size_t seen = 0;
  for (const Member& member : members_) {
    if (!member.group->seen) continue;
    seenCost += statementCost(*member.group);
    ++seen;
  }
  const double unseenCost = seen > 0 ? seenCost / static_cast<double>(seen) : 1;
  std::vector<double> foreseen;
  double whole = 0;
  for (const Member& member : members_) {
    const double cost = member.group->seen ? statementCost(*member.group) : unseenCost;
    whole += foreseen.emplace_back(cost * static_cast<double>(member.statements));
  }
  // Where it all fits (or nothing is seen yet), each group's share of the
  // budget is its share of the cost: a group of many statements of a row
  // each must not cut off one of fewer statements of many rows. Where it
  // does not, the groups come first to last, as the batch's statements do,
  // each with what it is foreseen to cost and a quarter more (its
  // statements are not those it was seen with) while the budget lasts: what
  // is cut off is the batch's last statements.
  const bool fits = seen == 0 || whole <= static_cast<double>(budget);
  std::vector<std::uint64_t> caps;
  double left = static_cast<double>(budget);
  for (const double cost : foreseen) {
    const double cap = fits ? static_cast<double>(budget) * cost / whole : std::min(cost * 1.25, left);
    left -= cap;
    caps.push_back(std::max<std::uint64_t>(1, static_cast<std::uint64_t>(cap)));
  }
  return caps;
}

void ServerPlans::WriteText(std::uint64_t budget, std::string& text, BatchLayout& layout) {
  text.clear();
  preparing_.clear();
  const std::vector<std::uint64_t> caps = Caps(budget);
  for (const Member& member : members_) {
    if (member.group->prepare.empty()) continue;
    text.append(text.empty() ? "" : ";\n").append(member.group->prepare);
    preparing_.push_back(member.group);
  }
  for (size_t m = 0; m < members_.size(); ++m) {
    Member& member = members_[m];
    const std::uint64_t cap = caps[m];
    const std::uint64_t rowBytes = member.rowBytes = RowBytes(*member.group);
    BatchLayout::Set& set = layout.sets[member.set];
    set.cap = cap;
    set.rowLimit = cap / rowBytes + 1;
    set.packed = member.group->packed ? &member.group->own : nullptr;
    text.append(text.empty() ? "" : ";\n").append("EXECUTE ").append(member.group->name).append("(");
    for (const std::string& values : member.values) text.append("'{").append(values).append("}', ");
    text.append(std::to_string(cap)).append(", ").append(std::to_string(rowBytes)).append(", ");
    text.append(std::to_string(set.rowLimit)).append(")");
  }
}

void ServerPlans::BatchRan(bool ran) {
  for (Group* group : preparing_) {
    if (ran) {
      group->prepare.clear();
    } else if (canceller_.Interrupted()) {
      // Whether the server kept its PREPARE is not known: the group is made
      // anew under another name.
      Name(ShapeOf(*group), *group);
    } else {
      // Whether a PREPARE before the statement that failed was kept is the
      // server's business: it is made again from nothing.
      Run("DEALLOCATE " + group->name);
      if (Run(group->prepare)) {
        group->prepare.clear();
      } else if (group->packed) {
        group->packed = false;  // its rows go as columns, as before
        group->unreadable = true;
        Name(ShapeOf(*group), *group);
      } else {
        group->name.clear();
      }
    }
  }
  preparing_.clear();
  // A group whose columns all read from the server's text sends its rows
  // packed from the next batch on.
  for (auto& [shape, group] : groups_) {
    if (group.packed || group.unreadable || group.own.empty() || group.name.empty()) continue;
    group.packed = true;
    Name(shape, group);
  }
}

void ServerPlans::SawColumns(size_t set, const ResultSetReader& reader) {
  for (const Member& member : members_) {
    Group& group = *member.group;
    if (member.set != set || group.packed) continue;
    const std::vector<Column>& described = reader.Described();
    if (described.size() < SetSpreader::kLeading + SetSpreader::kTrailing) return;
    group.columns = described.size() - SetSpreader::kLeading - SetSpreader::kTrailing;
    if (group.unreadable || !group.own.empty()) return;
    const std::vector<std::string> types = reader.TypeNames();
    const auto first = SetSpreader::kLeading, last = described.size() - SetSpreader::kTrailing;
    group.unreadable =
        group.columns == 0 || std::any_of(types.begin() + first, types.begin() + last,
                                          [](const std::string& t) { return !ServerTextReadable(t); });
    if (!group.unreadable) group.own.assign(described.begin() + first, described.begin() + last);
  }
}

void ServerPlans::SawCost(size_t set, std::uint64_t cost, std::uint64_t rows, size_t reached, bool cut) {
  if (reached == 0) return;
  for (const Member& member : members_) {
    if (member.set != set) continue;
    Group& group = *member.group;
    const double count = static_cast<double>(reached);
    const double bytes = static_cast<double>(cost - std::min(cost, rows * member.rowBytes)) / count;
    const double perStatement = static_cast<double>(rows) / count;
    // A cut set shows only what its statements cost at the least.
    group.statementBytes = cut && group.seen ? std::max(group.statementBytes, bytes) : bytes;
    group.statementRows = cut && group.seen ? std::max(group.statementRows, perStatement) : perStatement;
    group.seen = true;
  }
}

std::uint64_t ServerPlans::RowBytes(const Group& group) {
  if (group.packed) return kValueBytes + kPackedNumbersBytes;
  const size_t columns = group.columns > 0 ? group.columns : kUnseenColumns;
  return kValueBytes * (columns + SetSpreader::kLeading + SetSpreader::kTrailing);
}

ServerPlans::Group* ServerPlans::GroupFor(const StatementShape& shape) {
  if (auto found = groups_.find(shape.text); found != groups_.end()) return &found->second;
  if (groups_.size() >= kCapacity) return nullptr;
  Group& group = groups_[shape.text];
  group.parameters = shape.values.size();
  group.ordered = shape.ordered;
  Name(shape.text, group);
  return &group;
}

void ServerPlans::Name(const std::string& shapeText, Group& group) {
  group.name = "marksend_group_" + std::to_string(++named_);
  group.prepare = GroupPrepare(group.name, shapeText, group.parameters, group.packed);
}

const std::string& ServerPlans::ShapeOf(const Group& group) const {
  return std::find_if(groups_.begin(), groups_.end(), [&](const auto& g) { return &g.second == &group; })
      ->first;
}

bool ServerPlans::Run(const std::string& sql) {
  if (!statement_ && !(statement_ = NewStatement(connection_))) return false;
  SQLHSTMT s = statement_.get();
  WideString text = Wide(sql);
  bool ran = false;
  try {
    const StatementCanceller::Running running(canceller_, s);
    const SQLRETURN rc = SQLExecDirectW(s, text.data(), static_cast<SQLINTEGER>(text.size()));
    ran = SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
  } catch (const Error&) {
    ran = false;  // interrupted
  }
  SQLFreeStmt(s, SQL_CLOSE);
  return ran;
}

}  // namespace marksend::db::odbc
