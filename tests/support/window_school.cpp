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

Workspace::Workspace(const std::string& sql) : previous_(std::filesystem::current_path()) {
  WriteFile(dir_ / "Config.ini",
            "[Database]\r\nProvider=MSAccess\r\n\r\n[MSAccess]\r\nDatabase File=school.db\r\n");
  if (!sql.empty()) MakeSqliteDatabase(DatabasePath(), sql);
  std::filesystem::current_path(dir_.path());
}

Workspace::~Workspace() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

}  // namespace marksend::test
