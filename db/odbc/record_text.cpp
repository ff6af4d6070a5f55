#include "db/odbc/record_text.h"

#include <string>

#include "db/odbc/text_values.h"

namespace marksend::db::odbc {

namespace {

// The next field of a record from at (just past "(" or ","): NULL when it is
// empty; an unquoted one as it stands in record; a quoted one in unquoted,
// with "" and \ taken as the character they stand for. Leaves at on the ","
// or ")" after it; false when there is none.
bool NextField(std::string_view record, size_t& at, bool& null, std::string_view& value,
               std::string& unquoted) {
  null = false;
  if (at < record.size() && record[at] == '"') {
    unquoted.clear();
    for (++at;; ++at) {
      if (at >= record.size()) return false;
      const char c = record[at];
      if (c == '\\') {
        if (++at >= record.size()) return false;
        unquoted += record[at];
      } else if (c == '"') {
        if (at + 1 < record.size() && record[at + 1] == '"') {
          unquoted += '"';
          ++at;
        } else {
          ++at;
          break;
        }
      } else {
        unquoted += c;
      }
    }
    value = unquoted;
  } else {
    const size_t end = record.find_first_of(",)\"\\", at);
    if (end == std::string_view::npos) return false;
    value = record.substr(at, end - at);
    null = end == at;
    at = end;
  }
  return at < record.size() && (record[at] == ',' || record[at] == ')');
}

}  // namespace

bool ReadRecord(std::string_view record, const std::vector<Column>& columns, std::vector<Value>& out) {
  if (record.size() < 2 || record.front() != '(' || record.back() != ')' || columns.empty()) return false;
  const size_t before = out.size();
  std::string_view field;
  std::string unquoted;
  size_t at = 1;
  for (size_t c = 0; c < columns.size(); ++c) {
    bool null = false;
    Value value;
    const bool last = c + 1 == columns.size();
    if (!NextField(record, at, null, field, unquoted) || (record[at] == ')') != last ||
        (!null && !ValueFromServerText(field, columns[c], value))) {
      out.resize(before);
      return false;
    }
    out.push_back(null ? Value{Null{}} : std::move(value));
    ++at;
  }
  if (at != record.size()) {
    out.resize(before);
    return false;
  }
  return true;
}

}  // namespace marksend::db::odbc
