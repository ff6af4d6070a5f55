#include "db/odbc/batch_layout.h"

#include <iterator>

#include "base/error.h"

namespace marksend::db {

namespace {

constexpr size_t kLeading = 2;  // the statement's place and the row's number

// Moves a group's rows to its statements' results; false when they do not fit.
bool SpreadGroup(ResultSet& set, const std::vector<size_t>& members, std::vector<ResultSet>& results) {
  const size_t width = set.columns.size();
  if (width < kLeading) return false;
  for (const size_t statement : members) {
    results[statement].columns.assign(set.columns.begin() + kLeading, set.columns.end());
    results[statement].cells.clear();
  }
  for (size_t row = 0; row < set.RowCount(); ++row) {
    const auto first = set.cells.begin() + static_cast<std::ptrdiff_t>(row * width);
    std::int64_t place = 0;
    try {
      place = AsInteger(*first, set.columns.front());
    } catch (const Error&) {
      return false;
    }
    if (place < 1 || static_cast<std::uint64_t>(place) > members.size()) return false;
    std::vector<Value>& cells = results[members[static_cast<size_t>(place - 1)]].cells;
    cells.insert(cells.end(), std::make_move_iterator(first + kLeading),
                 std::make_move_iterator(first + static_cast<std::ptrdiff_t>(width)));
  }
  return true;
}

}  // namespace

std::vector<ResultSet> SpreadResults(std::vector<ResultSet>& sets, const BatchLayout& layout, size_t count) {
  if (sets.size() != layout.sets.size()) return {};
  std::vector<ResultSet> results(count);
  std::vector<bool> answered(count, false);
  for (size_t k = 0; k < sets.size(); ++k) {
    const BatchLayout::Set& set = layout.sets[k];
    for (const size_t statement : set.statements) {
      if (statement >= count || answered[statement]) return {};
      answered[statement] = true;
    }
    if (set.grouped) {
      if (!SpreadGroup(sets[k], set.statements, results)) return {};
    } else {
      if (set.statements.size() != 1) return {};
      results[set.statements.front()] = std::move(sets[k]);
    }
  }
  for (const bool done : answered)
    if (!done) return {};
  return results;
}

}  // namespace marksend::db
