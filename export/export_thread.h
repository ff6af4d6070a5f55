// TExportThread: the worker that runs one export on a thread of its own,
// reading the school database over the host's connection and writing the
// site's files into the host's output folder. Constructed suspended; once
// started it owns itself and is freed when its body ends.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/query.h"
#include "export/export_host.h"
#include "export/export_stopped.h"
#include "export/student_ranges.h"

namespace marksend {

class SitePublisher;

class TExportThread {
 public:
  // Suspended: nothing runs until Start. The folder copy is empty.
  TExportThread(ExportHost& host, db::Connection& connection);
  ~TExportThread();

  // Starts the body on a new thread one priority step below normal and hands
  // the object to that thread, which frees it when the body ends.
  static void Start(std::unique_ptr<TExportThread> thread);

  // The thread body: copy the folder, lock it, create the queries,
  // RunExport, release the queries, drop what was staged and not published,
  // unlock and clear the running flag, also when a step fails. A failure
  // while the host asks the run to stop is not reported: a stop cancels the
  // statement running (db::Connection::Interrupt), which then fails.
  void Execute();

 private:
  void RunExport();
  void WriteSubjectCatalogue();
  void WriteStudentResults();
  std::filesystem::path FilePath(const char* name) const;
  // Stages one of the run's files; the web server rules go first of all.
  void SaveFile(const char* name, const std::vector<std::string>& lines);
  // Publishes every staged file, once a run without students may empty the site.
  void PublishFiles();
  // Drops the staged files that were not published, then unlocks the folder.
  void ReleaseFolder();
  void WritePage(PageId page, const char* name);

  ExportHost& host_;
  db::Connection& connection_;
  std::string OutputFolder;
  std::unique_ptr<db::Query> StudentQuery;
  std::unique_ptr<db::Query> GroupGpaQuery;
  std::unique_ptr<db::Query> TermQuery;
  std::unique_ptr<db::Query> TermGpaQuery;
  std::unique_ptr<db::Query> ScoreQuery;
  std::unique_ptr<db::Query> SubjectQuery;
  std::unique_ptr<db::Query> RegradeQuery;
  std::unique_ptr<SitePublisher> publisher_;
  StudentRanges resultRanges_;  // where each student's elements lie in the results document
  bool rulesWritten_ = false;
  std::string resultsYear_;  // the year text the results were read for
  int studentCount_ = 0;
  int ScoreRowCount = 0;
  int subjectCount_ = 0;
};

}  // namespace marksend
