#include "db/statement_shape.h"

#include <algorithm>
#include <charconv>
#include <iterator>

#include "db/sql_tokens.h"

namespace marksend::db {

namespace {

bool IsComparison(std::string_view op) {
  static constexpr std::string_view kComparisons[] = {"=", "==", "<>", "!=", "<", ">", "<=", ">="};
  return std::find(std::begin(kComparisons), std::end(kComparisons), op) != std::end(kComparisons);
}

}  // namespace

bool ShapeOfStatement(std::string_view sql, StatementShape& shape) {
  using sql::TokenKind;
  shape.text.clear();
  shape.values.clear();
  shape.ordered = shape.limited = false;
  size_t copied = 0;          // sql[0, copied) is in shape.text
  int depth = 0;              // parentheses
  bool first = true;          // no significant token yet
  bool pastFrom = false;      // the statement's own FROM has been seen
  bool shaped = true;         // false once the statement turns out to have no shape
  std::string_view previous;  // the last significant token
  sql::Token previousToken{sql::TokenKind::Space, 0, 0};
  sql::ForEachToken(sql, [&](const sql::Token& t) {
    if (t.kind == TokenKind::Space || t.kind == TokenKind::Comment) return true;
    const std::string_view token = t.Text(sql);
    if (first && !sql::IsKeyword(sql, t, "SELECT")) return shaped = false;
    if (t.kind == TokenKind::Parameter) return shaped = false;  // parameters of its own
    if (t.kind == TokenKind::Number) {
      std::int64_t value = 0;
      const bool whole = std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; });
      // Eighteen digits always fit; longer ones SQLite may read as a real.
      if (whole && pastFrom && IsComparison(previous) && token.size() <= 18 &&
          std::from_chars(token.data(), token.data() + token.size(), value).ec == std::errc()) {
        shape.text.append(sql.substr(copied, t.begin - copied));
        shape.text += '?';
        copied = t.end;
        shape.values.push_back(value);
      }
    } else if (depth == 0 && sql::IsKeyword(sql, t, "FROM")) {
      pastFrom = true;
    } else if (depth == 0 && sql::IsKeyword(sql, t, "BY") && sql::IsKeyword(sql, previousToken, "ORDER")) {
      shape.ordered = true;
    } else if (sql::IsKeyword(sql, t, "LIMIT") || sql::IsKeyword(sql, t, "OFFSET") ||
               sql::IsKeyword(sql, t, "FETCH") || sql::IsKeyword(sql, t, "TOP")) {
      shape.limited = true;
    } else if (token == "(") {
      ++depth;
    } else if (token == ")" && depth > 0) {
      --depth;
    }
    first = false;
    previous = token;
    previousToken = t;
    return true;
  });
  if (!shaped || shape.values.empty()) return false;
  shape.text.append(sql.substr(copied));
  return true;
}

}  // namespace marksend::db
