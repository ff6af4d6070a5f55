// The student results document, "tev10xml.xml": for each student of the
// year a Std element with the student's details and nine averages, then each
// term with its average and its score rows. Written level by level (student,
// term, score row), each level with its own statements, and where each Std
// element lies is recorded for the look-up index.
// Thread rule: the export worker's thread; the host's actions are called from
// it. On a session that batches, a thread of the prefetch's own fetches the
// students' statements ahead while Write runs (student_prefetch.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/query.h"
#include "export/document_lines.h"
#include "export/export_host.h"
#include "export/student_prefetch.h"
#include "export/student_ranges.h"

namespace marksend {

class StudentResultsWriter {
 public:
  // The run's queries for these statements; borrowed, not owned.
  struct Queries {
    db::Query& students;
    db::Query& groupGpa;
    db::Query& terms;
    db::Query& termGpa;
    db::Query& scores;
    db::Query& regrade;
  };

  // connection is the one the queries run on; its session fetches a
  // student's statements ahead where it can.
  StudentResultsWriter(ExportHost& host, db::Connection& connection, const Queries& queries);

  // Reads every student of year (a year the caller has checked), showing
  // progress on the host. Throws ExportStopped when the host asks the run to
  // stop, and the database's own error when a statement fails.
  void Write(const std::string& year);

  // The document for the text file writer; complete once Write has returned.
  const std::vector<std::string>& Blocks() { return lines_.Blocks(); }
  // Where each student's Std element lies in the document, in document order.
  const StudentRanges& Ranges() const { return ranges_; }
  int Students() const { return students_; }
  int ScoreRows() const { return scoreRows_; }

 private:
  // Every student's numbers, for fetching ahead.
  std::vector<StudentPrefetch::Student> StudentsAhead();
  // The current row of the student query: the Std element.
  void WriteStudent();
  // The nine averages that close the student's Psn element.
  void WriteAverages(const std::string& curriculumId, const std::string& personId);
  // The current row of the term query: the Tr element with its score rows.
  void WriteTerm(const std::string& personId);
  // The current row of the score query: one S element.
  void WriteScoreRow();
  // The grade a score row shows: a re-grade, or a second grade, replaces it.
  std::string ShownGrade(const std::string& gradeText);
  // Sets query to the statement in sql_ and opens it at its first row, with
  // the rows fetched ahead for it where there are.
  void Run(db::Query& query);

  ExportHost& host_;
  db::Connection& connection_;
  Queries queries_;
  DocumentLines lines_;
  StudentRanges ranges_;
  std::string line_;  // the line being built, reused so a run allocates little
  std::string sql_;   // the statement being built, likewise
  int students_ = 0;
  int scoreRows_ = 0;
  std::unique_ptr<StudentPrefetch> prefetch_;  // while Write runs, on a session that batches
};

}  // namespace marksend
