#include "db/odbc/batch_layout.h"

#include <algorithm>
#include <charconv>
#include <iterator>

#include "base/error.h"
#include "base/text.h"
#include "db/odbc/record_text.h"

namespace marksend::db {

namespace {

bool Named(const std::string& column, std::string_view name) {
  return text::EqualsIgnoringCase(column, name);
}

bool GroupColumns(const std::vector<std::string>& columns, bool packed) {
  if (packed) return columns.size() == 1 && Named(columns[0], "marksend_packed");
  return columns.size() >= SetSpreader::kLeading + SetSpreader::kTrailing &&
         Named(columns[0], "marksend_place") && Named(columns[1], "marksend_row") &&
         Named(columns[2], "marksend_size") && Named(columns.back(), "marksend_total");
}

// A leading or trailing number of a group's row; false when it is none.
bool Whole(const Value& cell, std::uint64_t& out) {
  try {
    const std::int64_t value = AsInteger(cell, "marksend");
    if (value < 0) return false;
    out = static_cast<std::uint64_t>(value);
    return true;
  } catch (const Error&) {
    return false;
  }
}

// A packed group's row, "place total (record)"; false when it is none.
bool PackedRow(const Value& cell, std::uint64_t& place, std::uint64_t& total, std::string_view& record) {
  const auto* text = std::get_if<std::string>(&cell);
  if (!text) return false;
  record = *text;
  for (std::uint64_t* number : {&place, &total}) {
    const size_t space = record.find(' ');
    if (space == std::string_view::npos) return false;
    const auto parsed = std::from_chars(record.data(), record.data() + space, *number);
    if (parsed.ec != std::errc() || parsed.ptr != record.data() + space) return false;
    record.remove_prefix(space + 1);
  }
  return true;
}

// About what a row of values holds.
std::uint64_t RowBytes(const std::vector<Value>& cells) {
  std::uint64_t bytes = cells.size() * sizeof(Value);
  for (const Value& cell : cells)
    if (const auto* text = std::get_if<std::string>(&cell)) bytes += text->capacity();
  return bytes;
}

}  // namespace

SetSpreader::SetSpreader(const BatchLayout::Set& set, std::vector<std::string> columns,
                         const Session::Take& take)
    : set_(set), take_(take) {
  if (set_.grouped) {
    fits_ = GroupColumns(columns, set_.packed != nullptr) && !set_.statements.empty();
    if (fits_ && set_.packed) {
      for (const odbc::Column& column : *set_.packed) columns_.push_back(column.name);
    } else if (fits_) {
      columns_.assign(columns.begin() + kLeading, columns.end() - kTrailing);
    }
  } else {
    fits_ = set_.statements.size() == 1;
    columns_ = std::move(columns);
  }
  current_.columns = columns_;
}

bool SetSpreader::Row(std::vector<Value>& cells) {
  if (!fits_) return false;
  if (!set_.grouped) {
    if (cells.size() != columns_.size()) return fits_ = false;
    cost_ += RowBytes(cells);
    current_.cells.insert(current_.cells.end(), std::make_move_iterator(cells.begin()),
                          std::make_move_iterator(cells.end()));
    return true;
  }
  const bool packed = set_.packed != nullptr;
  std::uint64_t place = 0, total = 0, size = 0;
  std::string_view record;
  const bool numbered = packed ? cells.size() == 1 && PackedRow(cells[0], place, total, record)
                               : cells.size() == columns_.size() + kLeading + kTrailing &&
                                     Whole(cells[0], place) && Whole(cells[2], size) &&
                                     Whole(cells.back(), total);
  // Every row costs something: the total grows with each.
  if (!numbered || place < std::max<std::uint64_t>(place_, 1) || place > set_.statements.size() ||
      total < total_ + size || total == total_)
    return fits_ = false;
  if (place != place_) {
    if (place_ > 0) HandGroupStatement();
    HandEmptyUpTo(place);
    place_ = place;
    current_ = ResultSet{columns_, {}};
    allAlike_ = true;
    unreadable_ = false;
  }
  total_ = total;
  ++rows_;
  auto first = cells.begin() + kLeading;
  auto last = cells.end() - kTrailing;
  if (packed) {
    unpacked_.clear();
    if (unreadable_ || !odbc::ReadRecord(record, *set_.packed, unpacked_)) {
      unreadable_ = true;  // the statement runs alone
      return true;
    }
    first = unpacked_.begin();
    last = unpacked_.end();
  }
  if (!current_.cells.empty() && allAlike_)
    allAlike_ = std::equal(first, last, current_.cells.begin(), current_.cells.begin() + (last - first));
  current_.cells.insert(current_.cells.end(), std::make_move_iterator(first), std::make_move_iterator(last));
  return true;
}

bool SetSpreader::Finish() {
  if (!fits_) return false;
  if (!set_.grouped) {
    take_(set_.statements.front(), std::move(current_));
    return false;
  }
  cost_ = total_;
  // The server stops once the total reaches the cap or the rows their
  // limit, so the statement it was sending may lack rows; short of both
  // every row came.
  if (place_ > 0 && (total_ >= set_.cap || rows_ >= set_.rowLimit)) return true;
  if (place_ > 0) HandGroupStatement();
  HandEmptyUpTo(set_.statements.size() + 1);
  return false;
}

void SetSpreader::HandGroupStatement() {
  if (unreadable_ || (!set_.ordered && current_.RowCount() >= 2 && !allAlike_)) return;
  take_(set_.statements[place_ - 1], std::move(current_));
}

void SetSpreader::HandEmptyUpTo(std::uint64_t place) {
  for (std::uint64_t empty = place_ + 1; empty < place; ++empty)
    take_(set_.statements[empty - 1], ResultSet{columns_, {}});
}

}  // namespace marksend::db
