#include "platform/db/statement_batch.h"

#include "platform/db/statement_shape.h"

namespace marksend::db {

namespace {

bool StartsWithSelect(const std::string& sql) {
  size_t i = 0;
  while (i < sql.size() && (sql[i] == ' ' || sql[i] == '\t' || sql[i] == '\r' || sql[i] == '\n')) ++i;
  static constexpr char kSelect[] = "SELECT";
  for (size_t k = 0; k < 6; ++k)
    if (i + k >= sql.size() || (sql[i + k] & ~0x20) != kSelect[k]) return false;
  return i + 6 < sql.size() && !((sql[i + 6] | 0x20) >= 'a' && (sql[i + 6] | 0x20) <= 'z');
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
