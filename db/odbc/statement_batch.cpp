#include "db/odbc/statement_batch.h"

#include "db/sql_tokens.h"
#include "db/statement_shape.h"

namespace marksend::db {

namespace {

// The first token is the keyword SELECT, and something follows it.
bool StartsWithSelect(std::string_view sql) {
  bool select = false;
  sql::ForEachToken(sql, [&](const sql::Token& t) {
    if (t.kind == sql::TokenKind::Space) return true;
    select = sql::IsKeyword(sql, t, "SELECT") && t.end < sql.size();
    return false;
  });
  return select;
}

constexpr std::string_view kSeparator = ";\n";

}  // namespace

size_t BatchOfStatements(const StatementTexts& statements, size_t begin, const BatchLimits& limits,
                         bool wholePowers, StatementBatch& batch) {
  batch.text.clear();
  batch.values.clear();
  StatementShape shape;
  // Where the text and the values ended after each statement, to cut back to.
  std::vector<std::pair<size_t, size_t>> ends;
  size_t end = begin;
  std::string sql;
  for (; end < statements.count && end - begin < limits.statements; ++end) {
    statements.write(end, sql);
    // A ";" even inside quotes is left out: a driver that splits the batch
    // itself may not read quotes as the server does.
    // A "?" anywhere likewise: the driver counts the parameters by its own reading.
    if (sql.find_first_of(";?") != std::string::npos || !StartsWithSelect(sql)) break;
    const bool shaped = ShapeOfStatement(sql, shape);
    const std::string& text = shaped ? shape.text : sql;
    const size_t values = shaped ? shape.values.size() : 0;
    const size_t separator = batch.text.empty() ? 0 : kSeparator.size();
    if (end > begin && (batch.text.size() + separator + text.size() > limits.textBytes ||
                        batch.values.size() + values > limits.parameters))
      break;
    if (separator) batch.text += kSeparator;
    batch.text += text;
    if (shaped) batch.values.insert(batch.values.end(), shape.values.begin(), shape.values.end());
    ends.emplace_back(batch.text.size(), batch.values.size());
  }
  if (wholePowers && end - begin > 1) {
    size_t count = 1;
    while (count * 2 <= end - begin) count *= 2;
    end = begin + count;
    batch.text.resize(ends[count - 1].first);
    batch.values.resize(ends[count - 1].second);
  }
  return end;
}

}  // namespace marksend::db
