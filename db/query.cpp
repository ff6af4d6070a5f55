#include "db/query.h"

#include <algorithm>

#include "base/error.h"
#include "base/text.h"

namespace marksend::db {

namespace {

const Value kNull{Null{}};

}  // namespace

const Value& Field::value() const { return query_.Cell(column_); }

void Query::SetStatement(std::vector<std::string> lines) {
  Close();
  sql_ = std::move(lines);
}

void Query::Open() {
  if (active_) return;
  text_.clear();
  for (size_t i = 0; i < sql_.size(); ++i) {
    if (i) text_ += '\n';
    text_ += sql_[i];
  }
  Open(connection_.OpenSession().Execute(text_));
}

void Query::Open(ResultSet fetched) {
  result_ = std::move(fetched);
  rows_ = result_.RowCount();
  row_ = 0;
  active_ = true;
}

void Query::Close() {
  active_ = false;
  result_ = ResultSet{};
  rows_ = row_ = 0;
}

Field Query::FieldByName(std::string_view name) const {
  if (!active_) throw Error("The query is not open; cannot read the column \"" + std::string(name) + "\".");
  if (const auto column = result_.ColumnIndex(name)) return Field(*this, *column, std::string(name));
  throw Error("The result has no column \"" + std::string(name) + "\".");
}

const Value& Query::Cell(size_t column) const {
  if (rows_ == 0) return kNull;
  const size_t row = std::min(row_, rows_ - 1);  // past the end the last row stays current
  return result_.cells[row * result_.columns.size() + column];
}

std::optional<size_t> ResultSet::ColumnIndex(std::string_view name) const {
  // A handful of columns: a scan beats hashing, and the first of a repeated
  // name wins.
  for (size_t i = 0; i < columns.size(); ++i)
    if (text::EqualsIgnoringCase(name, columns[i])) return i;
  return std::nullopt;
}

size_t ResultSet::Bytes() const {
  size_t bytes = sizeof(ResultSet) + cells.capacity() * sizeof(Value);
  for (const std::string& name : columns) bytes += sizeof name + name.capacity();
  for (const Value& cell : cells)
    if (const auto* text = std::get_if<std::string>(&cell)) bytes += text->capacity();
  return bytes;
}

}  // namespace marksend::db
