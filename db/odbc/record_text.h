// A row as one text: what PostgreSQL writes for a record, "(1,,\"a b\",x)".
// A group's statement may send each row so (odbc_server_plans.h): the driver
// then holds one value a row instead of one a column. Pure; thread-safe.
#pragma once

#include <string_view>
#include <vector>

#include "db/odbc/odbc_result_reader.h"
#include "db/value.h"

namespace marksend::db::odbc {

// Appends the values of record, one for each of columns, to out, each read
// as the driver gives it for its column (text_values.h). False, with out as
// it was, when record is not a record of as many values, or a value is one
// that may not read as the driver reads it.
bool ReadRecord(std::string_view record, const std::vector<Column>& columns, std::vector<Value>& out);

}  // namespace marksend::db::odbc
