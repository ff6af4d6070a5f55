#include "platform/db/statement_batch.h"

#include "platform/db/sql_tokens.h"
#include "platform/db/statement_shape.h"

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

}  // namespace

bool BatchOfStatements(const std::vector<std::string>& statements, StatementBatch& batch) {
  batch.text.clear();
  batch.values.clear();
  StatementShape shape;
  for (const std::string& sql : statements) {
    // A ";" even inside quotes is left out: a driver that splits the batch
    // itself may not read quotes as the server does.
    // A "?" anywhere likewise: the driver counts the parameters by its own reading.
    if (sql.find_first_of(";?") != std::string::npos || !StartsWithSelect(sql)) return false;
    if (!batch.text.empty()) batch.text += ";\n";
    if (ShapeOfStatement(sql, shape)) {
      batch.text += shape.text;
      batch.values.insert(batch.values.end(), shape.values.begin(), shape.values.end());
    } else {
      batch.text += sql;
    }
  }
  return !statements.empty();
}

}  // namespace marksend::db
