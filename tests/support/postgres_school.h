// A sample school file's rows for its PostgreSQL form (sample/schema.postgresql.sql),
// as one SQL text for PostgresCluster::Sql. Used by one thread at a time.
#pragma once

#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>

#include "support/test_support.h"

namespace marksend::test {

// The SQL that fills the PostgreSQL form of the school with the SQLite
// file's rows, table by table in the order they were created (so every
// reference is loaded before its rows), each table's rows in SQLite's order:
// the statements without ORDER BY then read them back in the same order on
// both. PostgreSQL sorts NULL after texts where SQL Server and SQLite sort it
// first, so an empty subject code is loaded as '', which reads the same.
inline std::string PostgresSchoolRows(const std::filesystem::path& database) {
  const RunResult tables = Run("sqlite3 '" + database.string() +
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
  const RunResult rows = Run(command, database.parent_path());
  if (rows.exitCode != 0) throw std::runtime_error("sqlite3: " + rows.err);
  return "BEGIN;\n" + rows.out + "COMMIT;\nANALYZE;\n";
}

}  // namespace marksend::test
