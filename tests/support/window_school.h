// The school that the windows' tests export (the export fixture plus the
// school record, with both terms starting on 1 January, so that every day of
// a year proposes that year + 543), and the working folder they run in.
#pragma once

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace marksend::test {

std::string SchoolSql();
// The export fixture alone: the school record's tables are missing.
std::string SchoolSqlWithoutSchoolRecord();

// A temporary working folder holding Config.ini (Access provider, the file
// "school.db" beside it) and, unless sql is empty, that database. The
// process's current folder is that folder until the object goes.
class Workspace {
 public:
  explicit Workspace(const std::string& sql);
  ~Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;
  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path DatabasePath() const { return dir_ / "school.db"; }

 private:
  TempDir dir_;
  std::filesystem::path previous_;
};

}  // namespace marksend::test
