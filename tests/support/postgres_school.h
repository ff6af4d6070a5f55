// The sample school on a throwaway PostgreSQL server, shared by the tests
// that export it from there and compare with the SQLite file's export.
#pragma once

#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>

#include "support/postgres_cluster.h"
#include "support/test_support.h"

namespace marksend::test {

// schema.sql in PostgreSQL's words (REAL is single precision there, and
// WITHOUT ROWID is SQLite's alone), after the functions it needs there.
inline std::string PostgresSchema() {
  std::string sql = ReadFile(SourcePath("sample/schema.sql"));
  auto replaceAll = [&sql](const std::string& text, const std::string& with) {
    for (size_t at = sql.find(text); at != std::string::npos; at = sql.find(text, at + with.size()))
      sql.replace(at, text.size(), with);
  };
  replaceAll(" REAL", " double precision");
  replaceAll(" WITHOUT ROWID", "");
  return ReadFile(SourcePath("sample/postgresql_functions.sql")) + sql;
}

// The SQL that fills the PostgreSQL form of the school with the SQLite
// file's rows, table by table in the order they were created (so every
// reference is loaded before its rows), each table's rows in SQLite's order:
// the statements without ORDER BY then read them back in the same order on
// both. PostgreSQL sorts NULL after texts where SQL Server and SQLite sort it
// first, so an empty subject code is loaded as '', which reads the same.
inline std::string SchoolRows(const std::filesystem::path& database) {
  const test::RunResult tables =
      test::Run("sqlite3 '" + database.string() +
                    "' \"SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid\"",
                database.parent_path());
  if (tables.exitCode != 0) throw std::runtime_error("sqlite3: " + tables.err);
  std::string command = "sqlite3 '" + database.string() + "'";
  std::istringstream names(tables.out);
  for (std::string table; std::getline(names, table);) {
    const std::string select =
        table == "RegMSubject"
            ? "SELECT SubjectID, COALESCE(ReportSubjectCode, ''), SubjectName, CurriculumID, SubjectTypeID,"
              " SubjectGroupID, Credits, SubjectHours FROM RegMSubject"
            : "SELECT * FROM " + table;
    command += " '.mode insert " + table + "' \"" + select + "\"";
  }
  const test::RunResult rows = test::Run(command, database.parent_path());
  if (rows.exitCode != 0) throw std::runtime_error("sqlite3: " + rows.err);
  return "BEGIN;\n" + rows.out + "COMMIT;\nANALYZE;\n";
}

// Creates database on cluster and loads the school of the SQLite file into
// it. With missingGrades, a transcript entry may name a grade that is not
// there, as SQLite takes it.
inline void LoadSchool(PostgresCluster& cluster, const std::string& database,
                       const std::filesystem::path& file, bool missingGrades = false) {
  cluster.Sql("postgres", "CREATE DATABASE \"" + database + "\";");
  cluster.Sql(database, PostgresSchema());
  if (missingGrades)
    cluster.Sql(database, "ALTER TABLE RegTTranscript DROP CONSTRAINT regttranscript_gradeid_fkey;");
  cluster.Sql(database, SchoolRows(file));
}

// SQL (SQLite's) that gives the first students of year more terms: terms of
// them each in years from 2300 on, with the first subjects of their
// curriculum retaken every term. Each of their re-grade statements then has
// one row for each term.
inline std::string HeavyStudents(const std::string& year, int students, int terms, int subjects) {
  return "WITH RECURSIVE term(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM term WHERE n < " +
         std::to_string(terms - 1) +
         "),\n"
         "heavy(PersonID, CurriculumID) AS (\n"
         "  SELECT r.PersonID, b.CurriculumID FROM RegTClassRoom AS r JOIN RegBClass AS b ON b.ClassID = "
         "r.ClassID\n"
         "  WHERE r.AcademicYear = " +
         year + " AND r.PersonID < 900000 ORDER BY r.PersonID LIMIT " + std::to_string(students) +
         ")\n"
         "INSERT INTO RegTTranscript\n"
         "SELECT heavy.PersonID, 2300 + term.n / 2, 1 + term.n % 2, s.SubjectID, 1 + (term.n + s.SubjectID) "
         "% 8, 0, 0\n"
         "FROM heavy, term, RegMSubject AS s WHERE s.SubjectID IN (SELECT SubjectID FROM RegMSubject AS f\n"
         "  WHERE f.CurriculumID = heavy.CurriculumID ORDER BY f.SubjectID LIMIT " +
         std::to_string(subjects) + ");\n";
}

// The summary line without its time: what was exported.
inline std::string Counts(const std::string& out) {
  const auto at = out.find("students:");
  return at == std::string::npos ? out : out.substr(at, out.find(", seconds") - at);
}

// The line where two documents first differ, from each.
inline std::string FirstDifference(const std::string& a, const std::string& b) {
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const size_t start = a.rfind('\n', at) == std::string::npos ? 0 : a.rfind('\n', at) + 1;
  auto line = [start](const std::string& s) { return s.substr(start, s.find('\n', start) - start); };
  return "\n  server: " + line(a) + "\n  file:   " + line(b);
}

}  // namespace marksend::test
