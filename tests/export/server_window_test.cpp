// The export over ODBC from a real server (a throwaway PostgreSQL cluster
// read through psqlODBC) where a window of students is fetched on a thread
// of its own: a stop while a statement of a window runs ends the export at
// once and leaves the folder as it was; and where a statement without ORDER
// BY has rows whose order its plan decides, the export gives them in the
// order the statement gives sent alone, fetched in windows or one by one.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "db/connection.h"
#include "db/odbc/odbc_provider.h"
#include "export/export_statements.h"
#include "export/export_thread.h"
#include "support/postgres_cluster.h"
#include "support/postgres_school.h"
#include "support/postgres_suite.h"
#include "support/recording_host.h"
#include "support/test_support.h"

namespace marksend {
namespace {

using test::TempDir;

const std::string kYear = "2566";
const std::string kDatabase = "school";

class ServerWindows : public test::PostgresSuite<ServerWindows> {
 public:
  static inline const std::string kClusterUser = "marksend";
  static inline const std::string kClusterPassword = "windows";

  static void Prepare(test::PostgresCluster& cluster) {
    wd_ = std::make_unique<TempDir>();
    const test::RunResult made =
        test::Run("'" + test::BinPath("marksend-sample") + "' --out school.db --students 150 --year " + kYear,
                  wd_->path());
    if (made.exitCode != 0) throw std::runtime_error(made.err);
    test::LoadSchool(cluster, kDatabase, *wd_ / "school.db");
  }
  static void Release() { wd_.reset(); }

 protected:
  // A database of its own, the school's rows and then sql.
  static void MakeDatabase(const std::string& name, const std::string& sql) {
    cluster_->Sql("postgres", "CREATE DATABASE " + name + " TEMPLATE " + kDatabase + ";");
    cluster_->Sql(name, sql);
  }

  static std::unique_ptr<db::Session> Open(const std::string& database, db::Batching batching) {
    return db::OpenOdbcSession({"127.0.0.1," + std::to_string(cluster_->port()), database, kClusterUser,
                                kClusterPassword, "PostgreSQL Unicode"},
                               {batching});
  }

  // The PersonID of the student at index, in the order the export meets them.
  static std::string StudentAt(size_t index) {
    const std::unique_ptr<db::Session> session = Open(kDatabase, db::Batching::kNever);
    std::string sql;
    for (const std::string& line : StudentStatement(kYear)) sql += (sql.empty() ? "" : "\n") + line;
    const db::ResultSet students = session->Execute(sql);
    return db::AsText(students.cells.at(index * students.columns.size() + *students.ColumnIndex("PersonID")));
  }

  static inline std::unique_ptr<TempDir> wd_;
};

// Every file of folder and its bytes.
std::map<std::string, std::string> FolderFiles(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    files[entry.path().filename().string()] = test::ReadFile(entry.path());
  return files;
}

// The export's documents on a session of its own, in folder.
std::string ExportStudents(std::unique_ptr<db::Session> session, const std::filesystem::path& folder) {
  db::Connection connection;
  connection.Open(std::move(session));
  test::RecordingHost host;
  host.folder = folder.string();
  host.year = kYear;
  TExportThread(host, connection).Execute();
  const std::vector<std::string> failed = host.Actions("failed");
  EXPECT_TRUE(failed.empty()) << failed.front();
  return test::ReadFile(folder / "tev10xml.xml");
}

// The statement of the tenth student's term averages sleeps on the server,
// in the middle of a window. The stop request cancels it: the export ends
// without a failure, and the folder keeps the files of the run before it,
// nothing staged left beside them. (How soon is the benchmark's to tell.)
TEST_F(ServerWindows, AStopWhileAWindowIsFetchedEndsTheExportAndLeavesTheFolderAsItWas) {
  MakeDatabase("slow",
               "CREATE FUNCTION slowed(person integer, gpa double precision) RETURNS double precision\n"
               "LANGUAGE plpgsql AS $$ BEGIN IF person = " +
                   StudentAt(9) +
                   " THEN PERFORM pg_sleep(600); END IF; RETURN gpa; END $$;\n"
                   "ALTER VIEW VRegGPATerm RENAME TO VRegGPATermAwake;\n"
                   "CREATE VIEW VRegGPATerm AS SELECT PersonID, AcademicYear, TermID, CreditAll,"
                   " slowed(PersonID, GPA) AS GPA FROM VRegGPATermAwake;\n");
  const TempDir folder;
  ExportStudents(Open(kDatabase, db::Batching::kAlways), folder.path());
  const std::map<std::string, std::string> before = FolderFiles(folder.path());
  ASSERT_GT(before.size(), 4u);

  db::Connection connection;
  connection.Open(Open("slow", db::Batching::kAlways));
  test::RecordingHost host;
  host.folder = folder.path().string();
  host.year = kYear;
  std::thread worker([&] { TExportThread(host, connection).Execute(); });
  const auto sleeping = [] {
    return cluster_->Sql("postgres", "SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'PgSleep';");
  };
  for (int k = 0; k < 600 && sleeping() != "1\n"; ++k)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(sleeping(), "1\n") << "the statement never slept";

  host.stop = true;
  connection.Interrupt();  // from the thread that asks the run to stop
  const bool ended = host.WaitClearedFor(std::chrono::seconds(60));
  EXPECT_TRUE(ended) << "the export still waits for the statement it was asked to stop";
  if (!ended) {
    cluster_->Sql("postgres", "SELECT pg_cancel_backend(pid) FROM pg_stat_activity WHERE datname = 'slow';");
    host.WaitCleared();
  }
  worker.join();
  connection.Close();
  EXPECT_TRUE(host.Actions("failed").empty()) << host.Actions("failed").front();
  EXPECT_TRUE(host.Actions("finished").empty());
  EXPECT_EQ(host.Actions().back(), "clear");
  EXPECT_TRUE(FolderFiles(folder.path()) == before) << "the folder changed";
  EXPECT_EQ(sleeping(), "0\n") << "the server still runs the statement";
}

// One student retakes one subject in 99 terms more, its re-grades coming
// out 4 and 3.5 and, on the entry it had, 1; the student takes twenty other
// subjects in those terms, and every other student the subject in ten. The
// re-grade statement has no ORDER BY: alone, planned for that student and
// subject, it reads the entries in the order they are stored, the old entry
// first; run for many students at once it would read them by re-grade.
// Fetched in windows and one by one, the export shows the re-grade of the
// statement's first row as the statement gives it alone.
TEST_F(ServerWindows, RowsInAnOrderLeftToThePlanComeAsTheStatementGivesThemAlone) {
  const std::string person = StudentAt(0);
  const std::string subject =
      cluster_->Sql(kDatabase, "SELECT MIN(SubjectID) FROM RegTTranscript WHERE PersonID = " + person + ";");
  const std::string s = subject.substr(0, subject.find('\n'));
  MakeDatabase("skewed",
               "UPDATE RegTTranscript SET ReGradeID = 7 WHERE PersonID = " + person +
                   " AND SubjectID = " + s +
                   ";\n"
                   "INSERT INTO RegTTranscript SELECT " +
                   person + ", 2400 + k / 2, 1 + k % 2, " + s +
                   ", 1, CASE WHEN k % 3 = 0 THEN 1 ELSE 2 END, 0 FROM generate_series(0, 98) k;\n"
                   "INSERT INTO RegTTranscript SELECT " +
                   person +
                   ", 2400 + k / 2, 1 + k % 2, o.SubjectID, 1, 0, 0 FROM generate_series(0, 98) k,"
                   " (SELECT SubjectID FROM RegMSubject WHERE SubjectID <> " +
                   s + " AND CurriculumID = (SELECT CurriculumID FROM RegMSubject WHERE SubjectID = " + s +
                   ") ORDER BY SubjectID LIMIT 20) o;\n"
                   "INSERT INTO RegTTranscript SELECT PersonID, 2300 + y, 1, " +
                   s + ", 1, 0, 0 FROM ComMPerson, generate_series(0, 9) y WHERE PersonID <> " + person +
                   ";\nANALYZE;\n");
  std::string regrade;
  RegradeStatement(regrade, person, s);
  // The first row alone, and the first by re-grade: the order matters here.
  const std::string alone = cluster_->Sql("skewed", regrade + ";");
  const std::string byRegrade = cluster_->Sql("skewed", regrade + " ORDER BY RegTTranscript.ReGradeID;");
  const std::string first = alone.substr(0, alone.find('\n'));
  ASSERT_NE(first, byRegrade.substr(0, byRegrade.find('\n')));
  // ReGradeID|SGradeID|GradeNameR|GradeNameS: the entry it had, re-graded 1.
  std::vector<std::string> values;
  for (size_t from = 0;;) {
    const size_t bar = first.find('|', from);
    values.push_back(first.substr(from, bar - from));
    if (bar == std::string::npos) break;
    from = bar + 1;
  }
  ASSERT_EQ(values.size(), 4u) << first;
  ASSERT_EQ(values[0], "7") << alone.substr(0, 200);
  const std::string shown = values[2];

  const TempDir windows, oneByOne;
  const std::string fetched = ExportStudents(Open("skewed", db::Batching::kAlways), windows.path());
  const std::string single = ExportStudents(Open("skewed", db::Batching::kNever), oneByOne.path());
  EXPECT_TRUE(fetched == single) << test::FirstDifference(fetched, single);
  // The student's record: every entry of the subject shows that re-grade.
  const std::string code =
      cluster_->Sql("skewed", "SELECT PersonCode FROM ComMPerson WHERE PersonID = " + person + ";");
  const size_t at = fetched.find("<Co>" + code.substr(0, code.find('\n')) + "</Co>");
  ASSERT_NE(at, std::string::npos);
  const std::string record = fetched.substr(at, fetched.find("</Std>", at) - at);
  const std::regex entry("<S><C>" + s + "</C><G>([^<]*)</G>");
  size_t entries = 0;
  for (auto it = std::sregex_iterator(record.begin(), record.end(), entry); it != std::sregex_iterator();
       ++it) {
    EXPECT_EQ((*it)[1].str(), shown);
    ++entries;
  }
  EXPECT_EQ(entries, 100u);
}

}  // namespace
}  // namespace marksend
