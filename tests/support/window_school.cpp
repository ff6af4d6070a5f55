#include "support/window_school.h"

#include "support/test_support.h"

namespace marksend::test {

std::string SchoolSqlWithoutSchoolRecord() {
  return ReadFile(SourcePath("tests/export/fixtures/school.sql"));
}

std::string SchoolSql() {
  return SchoolSqlWithoutSchoolRecord() +
         "CREATE TABLE ComBTambon (TambonID INTEGER, TambonName TEXT);\n"
         "INSERT INTO ComBTambon VALUES (1, 'ในเมือง');\n"
         "CREATE TABLE ComMSchool (SchoolCode TEXT, SchooPrefix TEXT, SchoolName TEXT, TambonID INTEGER,\n"
         "                         Term1Date DATE, Term2Date DATE);\n"
         "INSERT INTO ComMSchool VALUES ('1001', 'โรงเรียน', 'บ้านทดสอบ', 1, '2015-01-01', '2015-01-01');\n";
}

}  // namespace marksend::test
