#include <gtest/gtest.h>

#include "export/export_thread.h"
#include "export/rules_block.h"
#include "support/recording_host.h"
#include "support/test_support.h"
#include "web/page_texts.h"

namespace marksend {
namespace {

using test::ExpectedFileBytes;
using test::ReadFile;
using test::RecordingHost;
using test::TempDir;

std::vector<std::string> FileLines(const std::string& relative) {
  return web::SplitLines(ReadFile(test::SourcePath(relative)));
}

const char* const kRunFiles[] = {".htaccess", "subjectxml.xml", "tev10xml.xml", "input.php",
                                 "gradeviewer.php"};

class ExportRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDatabase(ReadFile(test::SourcePath("tests/export/fixtures/school.sql")));
    host_.folder = out_.path().string();
  }
  void MakeDatabase(const std::string& sql) {
    connection_.Close();
    std::filesystem::remove(dbDir_ / "school.db");
    test::MakeSqliteDatabase(dbDir_ / "school.db", sql);
    connection_.ProviderName = "Access";
    connection_.Database = (dbDir_ / "school.db").string();
    connection_.Open();
  }
  // Runs the whole body on this thread, as the worker would.
  void RunHere() {
    TExportThread worker(host_, connection_);
    worker.Execute();
  }
  // Puts an old file of every name into the output folder.
  void PlantOldFiles() {
    for (auto name : kRunFiles) test::WriteFile(out_ / name, std::string("old ") + name);
  }
  void ExpectOldFile(const char* name) {
    EXPECT_EQ(ReadFile(out_ / name), std::string("old ") + name) << name;
  }

  TempDir dbDir_, out_;
  db::Connection connection_;
  RecordingHost host_;
};

TEST_F(ExportRunTest, WritesBothDocumentsByteForByte) {
  RunHere();
  EXPECT_EQ(ReadFile(out_ / "subjectxml.xml"),
            ExpectedFileBytes(FileLines("tests/export/fixtures/subjectxml.expected")));
  EXPECT_EQ(ReadFile(out_ / "tev10xml.xml"),
            ExpectedFileBytes(FileLines("tests/export/fixtures/tev10xml.expected")));
  EXPECT_EQ(test::XmlProblem(out_ / "subjectxml.xml"), "");
  EXPECT_EQ(test::XmlProblem(out_ / "tev10xml.xml"), "");
  test::WriteFile(out_ / "bad.xml", "<a>&</a>");
  EXPECT_NE(test::XmlProblem(out_ / "bad.xml"), "");  // the check itself can fail
}

TEST_F(ExportRunTest, HostActionsOfACompletedRunComeInOrder) {
  RunHere();
  const std::vector<std::string> expected{"folder", "year",       "year",        "max 4",    "pos 1", "row 1",
                                          "row 2",  "row 3",      "row 4",       "row 5",    "pos 2", "pos 3",
                                          "pos 4",  "page input", "page viewer", "finished", "clear"};
  EXPECT_EQ(host_.Actions(), expected);
}

TEST_F(ExportRunTest, PagesAreWrittenWithBomAndCrLfTheSameOnEveryRun) {
  RunHere();
  const std::string input = "\xEF\xBB\xBF<html>\r\nสวัสดี\r\n</html>\r\n";
  EXPECT_EQ(ReadFile(out_ / "input.php"), input);
  EXPECT_EQ(ReadFile(out_ / "gradeviewer.php"), "\xEF\xBB\xBF<?php echo 1; ?>\r\n");
  EXPECT_EQ("\xEF\xBB\xBF" + ReadFile(out_ / ".htaccess"),
            ExpectedFileBytes(WithRulesBlock("", web::SplitLines(web::HtaccessFile()))));

  test::WriteFile(out_ / "tev10xml.xml", "stale");
  RecordingHost second;
  second.folder = host_.folder;
  TExportThread worker(second, connection_);
  worker.Execute();
  EXPECT_EQ(ReadFile(out_ / "input.php"), input);
  EXPECT_EQ(ReadFile(out_ / "tev10xml.xml"),
            ExpectedFileBytes(FileLines("tests/export/fixtures/tev10xml.expected")));
  EXPECT_EQ(second.Actions("row ").front(), "row 1");
}

TEST_F(ExportRunTest, CarriedPagesAreTheFilesOfTheWebFolder) {
  EXPECT_EQ(web::InputPage(), ReadFile(test::SourcePath("web/input.php")));
  EXPECT_EQ(web::GradeViewerPage(), ReadFile(test::SourcePath("web/gradeviewer.php")));
  EXPECT_EQ(web::SplitLines("a\r\nb\n\nc"), (std::vector<std::string>{"a", "b", "", "c"}));
}

// A run that fails before the first document writes nothing, reports once and
// clears the running flag as its last act.
TEST_F(ExportRunTest, EarlyFailuresWriteNothing) {
  struct Case {
    const char* name;
    std::string folder, year, message, sql;  // sql: another database to run on
  };
  const std::vector<Case> cases{
      {"missing folder", "/no/such/folder", "2566", "/no/such/folder", ""},
      {"non-numeric year", "", "25x6", "not \"25x6\"", ""},
      {"empty year", "", "", "not \"\"", ""},
      {"spliced statement", "", "2566 OR 1=1", "not \"2566 OR 1=1\"", ""},
      {"zero", "", "0", "from 2400 to 2700, not \"0\"", ""},
      {"fraction", "", "2569.5", "not \"2569.5\"", ""},
      {"negative", "", "-1", "not \"-1\"", ""},
      {"far off", "", "2750", "not \"2750\"", ""},
      {"Gregorian", "", "2024", "Buddhist-era years: 2567", ""},
      {"rejected statement", "", "2566", "no such table", "CREATE TABLE RegMSubject (SubjectID INTEGER);"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.sql.empty()) MakeDatabase(c.sql);
    TempDir folder;
    RecordingHost caseHost;
    caseHost.folder = c.folder.empty() ? folder.path().string() : c.folder;
    caseHost.year = c.year;
    TExportThread worker(caseHost, connection_);
    worker.Execute();
    const auto failures = caseHost.Actions("failed: ");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find(c.message), std::string::npos) << failures[0];
    EXPECT_EQ(caseHost.Actions().back(), "clear");
    EXPECT_TRUE(caseHost.Actions("finished").empty());
    for (auto name : kRunFiles) EXPECT_FALSE(std::filesystem::exists(folder / name)) << name;
  }
}

TEST_F(ExportRunTest, CatalogueFailureLeavesEveryOldFile) {
  PlantOldFiles();
  MakeDatabase("CREATE TABLE RegMSubject (SubjectID INTEGER);");
  RunHere();
  for (auto name : kRunFiles) ExpectOldFile(name);
  EXPECT_EQ(host_.Actions("failed: ").size(), 1u);
}

TEST_F(ExportRunTest, ResultsFailureLeavesEveryOldFile) {
  PlantOldFiles();
  MakeDatabase(ReadFile(test::SourcePath("tests/export/fixtures/school.sql")) + "DROP TABLE VRegScore;");
  // By the time the failure is shown (a message box may stay open) the folder
  // is unlocked and the staged files are gone.
  size_t entriesWhenReported = 0;
  host_.onAction = [&](const std::string& action) {
    if (action.rfind("failed: ", 0) != 0) return;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(out_.path()))
      ++entriesWhenReported;
  };
  RunHere();
  EXPECT_EQ(entriesWhenReported, std::size(kRunFiles));
  for (auto name : kRunFiles) ExpectOldFile(name);
  const auto failures = host_.Actions("failed: ");
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("VRegScore"), std::string::npos) << failures[0];
  EXPECT_EQ(host_.Actions().back(), "clear");
}

TEST_F(ExportRunTest, StopRequestEndsTheRunAtItsNextRow) {
  PlantOldFiles();
  host_.onAction = [&](const std::string& action) {
    if (action == "pos 2") host_.stop = true;
  };
  RunHere();
  for (auto name : kRunFiles) ExpectOldFile(name);
  EXPECT_TRUE(host_.Actions("pos 3").empty());
  EXPECT_TRUE(host_.Actions("failed: ").empty());
  EXPECT_EQ(host_.Actions().back(), "clear");
}

TEST_F(ExportRunTest, YearWithoutStudents) {
  host_.year = "2500";
  RunHere();
  EXPECT_EQ(ReadFile(out_ / "tev10xml.xml"),
            ExpectedFileBytes({R"(<?xml version="1.0" encoding="utf-8"?>)", "<Stds>", "</Stds>"}));
  EXPECT_EQ(ReadFile(out_ / "subjectxml.xml"),
            ExpectedFileBytes({R"(<?xml version="1.0" encoding="utf-8"?>)", "<Subs>", "</Subs>"}));
  EXPECT_EQ(host_.Actions("max "), std::vector<std::string>{"max 0"});
  EXPECT_TRUE(host_.Actions("row ").empty());
  EXPECT_EQ(host_.Actions("finished").size(), 1u);
}

// A year without students over a site that shows students: the host is asked,
// and only a yes replaces the documents; a folder whose results document has
// no student (or none at all) is not asked about.
TEST_F(ExportRunTest, YearWithoutStudentsAsksBeforeEmptyingASiteWithStudents) {
  const std::string empty =
      ExpectedFileBytes({R"(<?xml version="1.0" encoding="utf-8"?>)", "<Stds>", "</Stds>"});
  struct Case {
    const char* name;
    std::string oldResults;  // "": no results document in the folder
    bool answer;
    bool asked;
    bool replaced;
  };
  const std::string withStudents = ReadFile(test::SourcePath("tests/export/fixtures/tev10xml.expected"));
  const std::vector<Case> cases{
      {"site with students, declined", withStudents, false, true, false},
      {"site with students, accepted", withStudents, true, true, true},
      {"site already empty", empty, false, false, true},
      {"no site yet", "", false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    for (auto name : kRunFiles) test::WriteFile(folder / name, std::string("old ") + name);
    std::filesystem::remove(folder / "tev10xml.xml");
    if (!c.oldResults.empty()) test::WriteFile(folder / "tev10xml.xml", c.oldResults);
    RecordingHost caseHost;
    caseHost.folder = folder.path().string();
    caseHost.year = "2570";
    caseHost.allowEmpty = c.answer;
    TExportThread worker(caseHost, connection_);
    worker.Execute();
    EXPECT_EQ(caseHost.Actions("confirm empty ").size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(caseHost.Actions("confirm empty ").front(), "confirm empty 2570");
    }
    EXPECT_EQ(caseHost.Actions("finished").size(), c.replaced ? 1u : 0u);
    EXPECT_TRUE(caseHost.Actions("failed: ").empty());
    EXPECT_EQ(caseHost.Actions().back(), "clear");
    if (c.replaced) {
      EXPECT_EQ(ReadFile(folder / "tev10xml.xml"), empty);
      EXPECT_EQ(ReadFile(folder / "input.php"), "\xEF\xBB\xBF<html>\r\nสวัสดี\r\n</html>\r\n");
    } else {
      EXPECT_EQ(ReadFile(folder / "tev10xml.xml"), c.oldResults);
      for (auto name : {".htaccess", "subjectxml.xml", "input.php", "gradeviewer.php"})
        EXPECT_EQ(ReadFile(folder / name), std::string("old ") + name) << name;
    }
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++entries;
    // A published run adds the look-up index; nothing else may be left.
    EXPECT_EQ(entries, std::size(kRunFiles) + (c.replaced ? 1 : 0)) << "a temporary file or the lock is left";
  }
}

TEST_F(ExportRunTest, StartedWorkerRunsOnItsOwnThreadAndClearsLast) {
  TExportThread::Start(std::make_unique<TExportThread>(host_, connection_));
  host_.WaitCleared();
  EXPECT_EQ(host_.Actions().back(), "clear");
  EXPECT_EQ(host_.Actions("finished").size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(out_ / "gradeviewer.php"));
}

}  // namespace
}  // namespace marksend
