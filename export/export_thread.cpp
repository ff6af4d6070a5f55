#include "export/export_thread.h"

#include <thread>

#include "base/error.h"
#include "base/path_text.h"
#include "export/academic_year.h"
#include "export/empty_year_guard.h"
#include "export/lookup_index.h"
#include "export/site_files.h"
#include "export/site_rules.h"
#include "export/student_results.h"
#include "export/subject_catalogue.h"
#include "formats/text_file_writer.h"
#include "os/processes.h"
#include "publish/site_publisher.h"
#include "web/page_texts.h"

namespace marksend {

TExportThread::TExportThread(ExportHost& host, db::Connection& connection)
    : host_(host), connection_(connection) {}

TExportThread::~TExportThread() = default;

void TExportThread::Start(std::unique_ptr<TExportThread> thread) {
  ExportHost& host = thread->host_;
  try {
    std::thread([self = std::move(thread)]() mutable {
      LowerThreadPriority();
      self->Execute();
      self.reset();  // frees itself when its body has ended
    }).detach();
  } catch (const std::system_error& e) {
    // No thread could be made: the run fails before it began.
    host.ReportFailure(std::string("The export could not be started: ") + e.what());
    host.ClearRunning();
  }
}

void TExportThread::Execute() {
  try {
    OutputFolder = host_.OutputFolder();
    const std::filesystem::path folder = PathFromText(OutputFolder);
    publisher_ = std::make_unique<SitePublisher>(folder);
    publisher_->Lock();
    publisher_->RemoveLeftovers(SiteFileNames());
    StudentQuery = std::make_unique<db::Query>(connection_);
    GroupGpaQuery = std::make_unique<db::Query>(connection_);
    TermQuery = std::make_unique<db::Query>(connection_);
    TermGpaQuery = std::make_unique<db::Query>(connection_);
    ScoreQuery = std::make_unique<db::Query>(connection_);
    SubjectQuery = std::make_unique<db::Query>(connection_);
    RegradeQuery = std::make_unique<db::Query>(connection_);
    connection_.Resume();  // statements stopped by a run before run again
    RunExport();
  } catch (const ExportStopped&) {
    // Asked to stop: nothing more is written and nothing is reported.
  } catch (const std::exception& e) {
    ReleaseFolder();  // before a message box that may stay open a long time
    // A stop cancels the statement running, which then fails: not a fault.
    if (!host_.StopRequested()) host_.ReportFailure(e.what());
  } catch (...) {
    ReleaseFolder();
    if (!host_.StopRequested()) host_.ReportFailure("The export failed with an unknown error.");
  }
  StudentQuery.reset();
  GroupGpaQuery.reset();
  TermQuery.reset();
  TermGpaQuery.reset();
  ScoreQuery.reset();
  SubjectQuery.reset();
  RegradeQuery.reset();
  ReleaseFolder();
  host_.ClearRunning();
}

void TExportThread::ReleaseFolder() {
  publisher_.reset();  // removes what was staged and not published, then lets the folder go
}

void TExportThread::RunExport() {
  studentCount_ = ScoreRowCount = subjectCount_ = 0;
  WriteSubjectCatalogue();
  WriteStudentResults();
  WritePage(PageId::Input, kInputPageName);
  WritePage(PageId::GradeViewer, kGradeViewerPageName);
  // The index is staged last: it names the two staged documents.
  SaveFile(kLookupIndexName,
           LookupIndexForStaged(resultRanges_.Ranges(), publisher_->StagedPath(kResultsName),
                                publisher_->StagedPath(kCatalogueName)));
  PublishFiles();
  host_.Published(OutputFolder);
  host_.Summarize(studentCount_, ScoreRowCount, subjectCount_);
  host_.ShowFinished();
}

std::filesystem::path TExportThread::FilePath(const char* name) const {
  return PathFromText(OutputFolder + NativeSeparator() + name);
}

void TExportThread::SaveFile(const char* name, const std::vector<std::string>& lines) {
  CheckStop(host_);
  if (!rulesWritten_) {
    StageRulesFile(*publisher_);
    rulesWritten_ = true;
  }
  publisher_->Stage(name, lines, ByteOrderMark::Write, SiteFileOrder(name));
}

void TExportThread::PublishFiles() {
  CheckStop(host_);
  // A year without students would turn every look-up of a working site into
  // "not found": the host decides, and declining leaves every file as it was.
  if (studentCount_ == 0 && ResultsDocumentHasStudents(FilePath(kResultsName)) &&
      !host_.ConfirmEmptyPublish(resultsYear_))
    throw ExportStopped();
  publisher_->Publish();
}

void TExportThread::WriteSubjectCatalogue() {
  const std::string year = host_.YearText();
  RequireAcademicYear(year);
  const SubjectCatalogue catalogue = ReadSubjectCatalogue(host_, *SubjectQuery, year);
  subjectCount_ = catalogue.subjects;
  SaveFile(kCatalogueName, catalogue.lines);
}

void TExportThread::WriteStudentResults() {
  const std::string year = host_.YearText();
  RequireAcademicYear(year);
  resultsYear_ = year;
  StudentResultsWriter results(
      host_, connection_,
      {*StudentQuery, *GroupGpaQuery, *TermQuery, *TermGpaQuery, *ScoreQuery, *RegradeQuery});
  results.Write(year);
  studentCount_ = results.Students();
  ScoreRowCount = results.ScoreRows();
  resultRanges_ = results.Ranges();
  SaveFile(kResultsName, results.Blocks());
}

void TExportThread::WritePage(PageId page, const char* name) {
  SaveFile(name, web::SplitLines(host_.PageText(page)));
}

}  // namespace marksend
