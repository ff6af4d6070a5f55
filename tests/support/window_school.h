// The school that the windows' tests export: the export fixture plus the
// school record, with both terms starting on 1 January, so that every day of
// a year proposes that year + 543. Constant data.
#pragma once

#include <string>

namespace marksend::test {

std::string SchoolSql();
// The export fixture alone: the school record's tables are missing.
std::string SchoolSqlWithoutSchoolRecord();

}  // namespace marksend::test
