// Values from their text. The driver hands exact numbers over as text, so no
// digit is lost; and a PostgreSQL group may send a row as the text the
// server writes for each value (record_text.h), which must then read as the
// value the driver gives for the same column. Pure; thread-safe.
#pragma once

#include <string_view>

#include "db/odbc/odbc_result_reader.h"
#include "db/value.h"

namespace marksend::db::odbc {

// An exact number's text as the driver gives it: an integer when the column
// has no scale and the value fits, else a double; a text that is no number
// stays a text (reading it as a number then names the column and value).
Value DecimalValue(std::string_view text, int scale);

// Whether the server's text for a column of the PostgreSQL type typeName (as
// the driver names it) reads here as the driver reads it: whole and exact
// numbers, floats, character types, dates, timestamps and times.
bool ServerTextReadable(std::string_view typeName);

// The value of column (of a readable type) from the server's text, as the
// driver gives it; false where that is not sure (a value outside the plain
// forms: infinity, a date before Christ, a line break the driver may turn
// into two characters), and the statement must then run alone.
bool ValueFromServerText(std::string_view text, const Column& column, Value& out);

}  // namespace marksend::db::odbc
