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

// ShapeOfStatement, noting in spans (when given) where the lifted numbers stand.
bool ShapeWithSpans(std::string_view sql, StatementShape& shape,
                    std::vector<std::pair<size_t, size_t>>* spans) {
  using sql::TokenKind;
  if (spans) spans->clear();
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
        if (spans) spans->emplace_back(t.begin, t.end);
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

}  // namespace

bool ShapeOfStatement(std::string_view sql, StatementShape& shape) {
  return ShapeWithSpans(sql, shape, nullptr);
}

bool StatementShaper::Shape(std::string_view sql, StatementShape& shape) {
  for (size_t k = 0; k < references_.size(); ++k) {
    if (!SameShape(references_[k], sql, shape.values)) continue;
    const StatementShape& found = references_[k].shape;
    shape.text = found.text;
    shape.ordered = found.ordered;
    shape.limited = found.limited;
    if (k > 0)
      std::rotate(references_.begin(), references_.begin() + static_cast<std::ptrdiff_t>(k),
                  references_.begin() + static_cast<std::ptrdiff_t>(k) + 1);
    return true;
  }
  Reference reference;
  if (!ShapeWithSpans(sql, shape, &reference.spans)) return false;
  reference.sql.assign(sql);
  reference.shape = shape;
  if (references_.size() == kReferences) references_.pop_back();
  references_.insert(references_.begin(), std::move(reference));
  return true;
}

bool StatementShaper::SameShape(const Reference& reference, std::string_view sql,
                                std::vector<std::int64_t>& values) {
  values.clear();
  const std::string& last = reference.sql;
  size_t at = 0, from = 0;  // in sql, in the reference's statement
  for (const auto& [begin, end] : reference.spans) {
    const size_t before = begin - from;
    if (sql.size() - at < before || sql.compare(at, before, last, from, before) != 0) return false;
    at += before;
    size_t digits = 0;
    while (at + digits < sql.size() && sql[at + digits] >= '0' && sql[at + digits] <= '9') ++digits;
    std::int64_t value = 0;
    if (digits == 0 || digits > 18 ||
        std::from_chars(sql.data() + at, sql.data() + at + digits, value).ec != std::errc())
      return false;
    values.push_back(value);
    at += digits;
    from = end;
  }
  return sql.substr(at) == std::string_view(last).substr(from);
}

}  // namespace marksend::db
