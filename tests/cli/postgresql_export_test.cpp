// The whole export over ODBC from a real server: the sample school, with a
// few students of hostile data, no terms and a term without scores, loaded
// into a throwaway PostgreSQL cluster and exported through the PostgreSQL
// ODBC driver gives the same documents, byte for byte, as the SQLite file,
// with windows of students fetched ahead in batches or each statement on its
// own, straight and through a proxy that delays each chunk; and a statement
// that fails on the server in the middle of a window fails as it does alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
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

#ifndef _WIN32
#include "support/delaying_proxy.h"
#endif

namespace marksend {
namespace {

using test::Counts;
using test::FirstDifference;
using test::RunResult;
using test::TempDir;

const std::string kYear = "2566";
constexpr size_t kStudents = 153;  // the sample's 150 and the three below

// Three students after the sample's, in a class of their own: one with
// markup, control and wide characters, a 10,000-character name, no birth date
// and a re-grade of such a name; one without terms; one whose second term has
// no score row (its only entry's grade is missing, so only the term lists it).
const std::string kOddStudents = R"(
INSERT INTO ComBPrefix VALUES (901, '<script>alert("x")</script> & ''q'' ]]>' || char(1, 31) || '😀é中');
INSERT INTO ComMPerson VALUES (900001, 'c<&>' || char(1) || '😀', 901, 'f<script>'']]>é中',
                               replace(hex(zeroblob(2500)), '00', '<&>é'), NULL);
INSERT INTO ComMPerson VALUES (900002, 'ไม่มีภาค', 1, 'ไม่มี', 'ภาคเรียน', '2009-01-02');
INSERT INTO ComMPerson VALUES (900003, 'ภาคว่าง', 1, 'ภาค', 'ไม่มีคะแนน', '2009-02-03');
INSERT INTO RegBClass VALUES (901, '</table><tr><td>😀', 1, 1);
INSERT INTO RegBGrade VALUES (901, 'r<&>' || char(2) || '😀', NULL);
INSERT INTO RegTClassRoom VALUES (2566, 901, 900001, 1), (2566, 901, 900002, 2), (2566, 901, 900003, 3);
INSERT INTO RegTTranscript VALUES
  (900001, 2566, 1, (SELECT MIN(SubjectID) FROM RegMSubject WHERE CurriculumID = 1), 1, 901, 0),
  (900003, 2566, 1, (SELECT MIN(SubjectID) FROM RegMSubject WHERE CurriculumID = 1), 2, 0, 0),
  (900003, 2566, 2, (SELECT MAX(SubjectID) FROM RegMSubject WHERE CurriculumID = 1), 999, 0, 0);
)";

// Runs marksend-export in folder (which holds its Config.ini) into folder/site.
RunResult Export(const std::filesystem::path& folder) {
  std::filesystem::create_directory(folder / "site");
  return test::Run("'" + test::BinPath("marksend-export") + "' --out site --year " + kYear, folder);
}

// What the sessions of a run did. Written by the export's threads, read
// once the run has ended.
struct SessionCounts {
  std::atomic<size_t> largestWindow{0};
  std::atomic<size_t> alone{0};    // statements run one by one
  std::atomic<size_t> fetched{0};  // statements fetched ahead
  std::atomic<size_t> siblings{0};
};

// Every statement goes through to the session it wraps, and its siblings
// likewise; counts them.
class CountingSession : public db::Session {
 public:
  CountingSession(std::unique_ptr<db::Session> inner, SessionCounts& counts)
      : inner_(std::move(inner)), counts_(counts) {}
  db::ResultSet Execute(const std::string& sql) override {
    ++counts_.alone;
    return inner_->Execute(sql);
  }
  bool BatchesStatements() const override { return inner_->BatchesStatements(); }
  size_t StartWindow(size_t previousUnits, size_t budget) override {
    const size_t size = inner_->StartWindow(previousUnits, budget);
    size_t largest = counts_.largestWindow;
    while (size > largest && !counts_.largestWindow.compare_exchange_weak(largest, size)) {
    }
    return size;
  }
  bool Prefetch(const db::StatementTexts& sql, size_t budget, const Take& take) override {
    return inner_->Prefetch(sql, budget, [&](size_t statement, db::ResultSet&& result) {
      ++counts_.fetched;
      take(statement, std::move(result));
    });
  }
  std::unique_ptr<db::Session> OpenSibling() override {
    std::unique_ptr<db::Session> sibling = inner_->OpenSibling();
    if (!sibling) return nullptr;
    ++counts_.siblings;
    return std::make_unique<CountingSession>(std::move(sibling), counts_);
  }
  void Interrupt() override { inner_->Interrupt(); }
  void Resume() override { inner_->Resume(); }

 private:
  std::unique_ptr<db::Session> inner_;
  SessionCounts& counts_;
};

// The sample school as a SQLite file and the same rows on a throwaway
// PostgreSQL cluster, made once for the suite, and the file's export.
class PostgreSqlExport : public test::PostgresSuite<PostgreSqlExport> {
 public:
  static inline const std::string kClusterUser = "marksend";
  static inline const std::string kClusterPassword = "school;pw}";

  static void Prepare(test::PostgresCluster& cluster) {
    wd_ = std::make_unique<TempDir>();
    const TempDir& wd = *wd_;
    const RunResult made =
        test::Run("'" + test::BinPath("marksend-sample") + "' --out school.db --students 150 --year " + kYear,
                  wd.path());
    if (made.exitCode != 0) throw std::runtime_error(made.err);
    test::WriteFile(wd / "odd.sql", kOddStudents);
    const RunResult odd = test::Run("sqlite3 school.db '.read odd.sql'", wd.path());
    if (odd.exitCode != 0) throw std::runtime_error(odd.err);
    std::filesystem::create_directory(wd / "file");
    std::filesystem::rename(wd / "school.db", wd / "file" / "school.db");
    test::WriteFile(wd / "file" / "Config.ini",
                    "[Database]\r\nProvider=MSAccess\r\n[MSAccess]\r\nDatabase File=school.db\r\n");
    fromFile_ = Export(wd / "file");
    if (fromFile_.exitCode != 0) throw std::runtime_error(fromFile_.err);

    // With the entry whose grade is missing, as SQLite takes it.
    test::LoadSchool(cluster, kDatabase, wd / "file" / "school.db", true);
  }

  static void Release() { wd_.reset(); }

 protected:
  static std::string FileDocument(const char* name) { return test::ReadFile(*wd_ / "file" / "site" / name); }

  static inline const std::string kDatabase = "โรงเรียนตัวอย่าง";
  static inline std::unique_ptr<TempDir> wd_;
  static inline RunResult fromFile_;
};

TEST_F(PostgreSqlExport, GivesTheSameDocumentsAsTheSqliteFile) {
  const TempDir& wd = *wd_;
  std::filesystem::create_directory(wd / "server");
  test::WriteFile(wd / "server" / "Config.ini",
                  "[Database]\r\nProvider=MSSQL\r\n[MSSQL]\r\nDatabase Server=127.0.0.1," +
                      std::to_string(cluster_->port()) + "\r\nDatabase Name=" + kDatabase +
                      "\r\nUser ID=marksend\r\nPassword=" + kClusterPassword +
                      "\r\nDriver=PostgreSQL Unicode\r\n");
  const RunResult fromServer = Export(wd / "server");
  ASSERT_EQ(fromServer.exitCode, 0) << fromServer.err;

  EXPECT_EQ(Counts(fromServer.out), Counts(fromFile_.out));
  EXPECT_NE(Counts(fromFile_.out).find("students: 153,"), std::string::npos) << fromFile_.out;
  const std::string students = FileDocument("tev10xml.xml");
  EXPECT_NE(students.find("<Co>ไม่มีภาค</Co>"), std::string::npos) << "the student without terms";
  EXPECT_NE(students.find("&lt;script&gt;"), std::string::npos) << "the hostile names";
  EXPECT_NE(students.find("</Se><Ss>\r\n</Ss></Tr>"), std::string::npos) << "the term without scores";
  for (const char* document : {"subjectxml.xml", "tev10xml.xml"}) {
    const std::string expected = FileDocument(document);
    const std::string actual = test::ReadFile(wd / "server" / "site" / document);
    EXPECT_TRUE(actual == expected) << document << " differs from the SQLite export at: "
                                    << FirstDifference(actual, expected);
  }
}

#ifndef _WIN32  // the proxy is POSIX sockets
// One export through the engine on a session made with options, through a
// proxy that delays each chunk by delay and counts the requests.
struct ProxiedRun {
  std::string failure;             // the failed run's message; empty when it succeeded
  std::string subjects, students;  // the documents
  size_t alone = 0;                // statements run one by one
  size_t fetched = 0;              // statements fetched ahead
  size_t largestWindow = 0;
  size_t siblings = 0;  // sessions opened beside the first
  std::uint64_t requests = 0;
  std::string lastPosition;  // the progress bar's last position
  size_t positions = 0;      // how often the bar moved
};

ProxiedRun RunThroughProxy(int serverPort, const std::string& database, const std::string& password,
                           const db::OdbcOptions& options, std::chrono::microseconds delay) {
  test::DelayingProxy proxy(serverPort, delay);
  db::ServerSettings settings{"127.0.0.1," + std::to_string(proxy.port()), database, "marksend", password,
                              "PostgreSQL Unicode"};
  SessionCounts counts;
  auto counting = std::make_unique<CountingSession>(db::OpenOdbcSession(settings, options), counts);
  db::Connection connection;
  connection.Open(std::move(counting));
  TempDir out;
  test::RecordingHost host;
  host.folder = out.path().string();
  host.year = kYear;
  TExportThread(host, connection).Execute();
  ProxiedRun run;
  const std::vector<std::string> failed = host.Actions("failed");
  if (!failed.empty()) run.failure = failed.front();
  const std::vector<std::string> positions = host.Actions("pos ");
  if (!positions.empty()) run.lastPosition = positions.back();
  run.positions = positions.size();
  if (run.failure.empty()) {
    run.subjects = test::ReadFile(out / "subjectxml.xml");
    run.students = test::ReadFile(out / "tev10xml.xml");
  }
  run.alone = counts.alone;
  run.fetched = counts.fetched;
  run.largestWindow = counts.largestWindow;
  run.siblings = counts.siblings;
  connection.Close();
  run.requests = proxy.ChunksToServer();
  return run;
}

// The engine over ODBC with each statement on its own and with windows of
// students fetched ahead, straight (through a proxy that only counts) and
// across a network of 4 ms round trips.
TEST_F(PostgreSqlExport, WindowsFetchedAheadGiveTheSameDocumentsAsOneByOneInFewRoundTrips) {
  const struct {
    const char* name;
    db::OdbcOptions options;
    std::chrono::microseconds delay;
  } paths[] = {
      {"one by one", {db::Batching::kNever}, std::chrono::microseconds(0)},
      {"windows growing", {db::Batching::kAlways}, std::chrono::microseconds(0)},
      {"windows of 7 students, ending inside classes of 25",
       {db::Batching::kAlways, 7},
       std::chrono::microseconds(0)},
      {"as it runs, 2 ms each way", {db::Batching::kFastest}, std::chrono::microseconds(2000)},
      {"the whole school in one window",
       {db::Batching::kAlways, kStudents, kStudents},
       std::chrono::microseconds(0)},
  };
  std::vector<ProxiedRun> runs;
  for (const auto& path : paths) {
    SCOPED_TRACE(path.name);
    runs.push_back(RunThroughProxy(cluster_->port(), kDatabase, kClusterPassword, path.options, path.delay));
    const ProxiedRun& run = runs.back();
    ASSERT_EQ(run.failure, "");
    EXPECT_TRUE(run.subjects == FileDocument("subjectxml.xml"))
        << FirstDifference(run.subjects, FileDocument("subjectxml.xml"));
    EXPECT_TRUE(run.students == FileDocument("tev10xml.xml"))
        << FirstDifference(run.students, FileDocument("tev10xml.xml"));
    // Every statement of a student comes from a window (a window cut off at
    // its budget fetches some again); only the catalogue and the students
    // run alone. One by one, each of them runs alone.
    if (run.largestWindow > 0) {
      EXPECT_EQ(run.alone, 2u);
      EXPECT_GE(run.fetched + run.alone, runs.front().alone);
      EXPECT_EQ(run.siblings, 1u) << "a second connection fetches beside the first";
    }
    EXPECT_EQ(run.positions, kStudents) << "the bar moves student by student";
  }
  // One by one, every statement waits for its answer before the next is sent.
  EXPECT_EQ(runs[0].largestWindow, 0u);
  EXPECT_GE(runs[0].requests, runs[0].alone);
  // A window takes three rounds, a few requests, whatever its size; it grows
  // where round trips cost.
  EXPECT_LT(runs[1].requests, kStudents) << runs[1].requests << " requests";
  EXPECT_EQ(runs[2].largestWindow, 7u);
  EXPECT_LT(runs[2].requests, kStudents) << runs[2].requests << " requests";
  EXPECT_GE(runs[3].largestWindow, 8u);
  EXPECT_LT(runs[3].requests, kStudents) << runs[3].requests << " requests";
  // Each round of a window is one request whatever its size, until its rows
  // reach the round's budget: the whole school at once, cut there, takes
  // fewer requests than windows of seven.
  EXPECT_EQ(runs[4].largestWindow, kStudents);
  EXPECT_LT(runs[4].requests, runs[2].requests) << runs[4].requests << " requests";
}

// A statement that fails on the server, for the tenth student: in the middle
// of a window of seven, it is reported exactly as when it runs on its own.
TEST_F(PostgreSqlExport, AServerErrorInAWindowIsReportedAsOneByOne) {
  const std::string trap = "trap";
  // The tenth student as the export meets it.
  db::Connection connection;
  connection.Open(db::OpenOdbcSession({"127.0.0.1," + std::to_string(cluster_->port()), kDatabase, "marksend",
                                       kClusterPassword, "PostgreSQL Unicode"},
                                      {db::Batching::kNever}));
  std::string studentSql;
  for (const std::string& line : StudentStatement(kYear))
    studentSql += (studentSql.empty() ? "" : "\n") + line;
  const db::ResultSet students = connection.OpenSession().Execute(studentSql);
  connection.Close();
  ASSERT_GT(students.RowCount(), 10u);
  const std::string person =
      db::AsText(students.cells[9 * students.columns.size() + *students.ColumnIndex("PersonID")]);

  cluster_->Sql("postgres", "DROP DATABASE IF EXISTS " + trap + ";");
  cluster_->Sql("postgres", "CREATE DATABASE " + trap + " TEMPLATE \"" + kDatabase + "\";");
  // Raised as the view hands over the student's row, whatever plan it runs on.
  cluster_->Sql(trap,
                "CREATE FUNCTION trapped(person integer, gpa double precision) RETURNS double precision\n"
                "LANGUAGE plpgsql AS $$ BEGIN IF person = " +
                    person +
                    " THEN RAISE EXCEPTION 'trapped %', person; END IF; RETURN gpa; END $$;\n"
                    "ALTER VIEW VRegGPATerm RENAME TO VRegGPATermUntrapped;\n"
                    "CREATE VIEW VRegGPATerm AS SELECT PersonID, AcademicYear, TermID, CreditAll,"
                    " trapped(PersonID, GPA) AS GPA FROM VRegGPATermUntrapped;\n");

  const ProxiedRun alone = RunThroughProxy(cluster_->port(), trap, kClusterPassword, {db::Batching::kNever},
                                           std::chrono::microseconds(0));
  const ProxiedRun windows = RunThroughProxy(cluster_->port(), trap, kClusterPassword,
                                             {db::Batching::kAlways, 7, 7}, std::chrono::microseconds(0));
  EXPECT_NE(alone.failure.find("SELECT CreditAll,GPA FROM VRegGPATerm"), std::string::npos) << alone.failure;
  EXPECT_NE(alone.failure.find("trapped " + person), std::string::npos) << alone.failure;
  // The same but for the proxy's port in the server's name.
  const auto portless = [](std::string message) {
    const size_t at = message.find("127.0.0.1,");
    if (at != std::string::npos) message.erase(at, message.find('"', at) - at);
    return message;
  };
  EXPECT_EQ(portless(windows.failure), portless(alone.failure));
  // Windows of seven: [7, 14) holds the tenth student, which the progress
  // bar reached student by student, as alone.
  EXPECT_EQ(windows.largestWindow, 7u);
  EXPECT_EQ(alone.lastPosition, "pos 10");
  EXPECT_EQ(windows.lastPosition, "pos 10");
  EXPECT_LT(windows.requests * 2, alone.requests) << "the students before it were not fetched ahead";
}

// The highest resident memory of marksend-export run in folder, in KiB, or
// -1 when it fails. GNU time tells it from its own child: a child of the
// test itself would count the test's own memory, its start's copy.
long ExportPeakKib(const std::filesystem::path& folder) {
  std::filesystem::create_directory(folder / "site");
  const RunResult run = test::Run(
      "/usr/bin/time -f %M -o peak.kib '" + test::BinPath("marksend-export") + "' --out site --year " + kYear,
      folder);
  if (run.exitCode != 0) return -1;
  return std::stol(test::ReadFile(folder / "peak.kib"));
}

// Whatever a student holds, the export from the server stays within twice
// the memory of the export from the file, and gives its documents.
TEST_F(PostgreSqlExport, AHeavySchoolStaysWithinTwiceTheFilesMemoryAndGivesTheSameDocuments) {
  const TempDir& wd = *wd_;
  const std::filesystem::path file = wd / "heavy-file", server = wd / "heavy-server";
  std::filesystem::create_directories(file);
  std::filesystem::create_directories(server);
  std::filesystem::copy_file(wd / "file" / "school.db", file / "school.db");
  // Thirty students with 200 terms more each, one subject retaken every
  // term: each of their re-grade statements has 200 rows, 40,000 a student.
  // The export from the file holds a statement's rows at a time.
  test::WriteFile(file / "heavy.sql", test::HeavyStudents(kYear, 30, 200, 1));
  const RunResult heavy = test::Run("sqlite3 school.db '.read heavy.sql'", file);
  ASSERT_EQ(heavy.exitCode, 0) << heavy.err;
  test::WriteFile(file / "Config.ini",
                  "[Database]\r\nProvider=MSAccess\r\n[MSAccess]\r\nDatabase File=school.db\r\n");
  test::LoadSchool(*cluster_, "heavy", file / "school.db", true);
  test::WriteFile(server / "Config.ini",
                  "[Database]\r\nProvider=MSSQL\r\n[MSSQL]\r\nDatabase Server=127.0.0.1," +
                      std::to_string(cluster_->port()) +
                      "\r\nDatabase Name=heavy\r\nUser ID=marksend\r\nPassword=" + kClusterPassword +
                      "\r\nDriver=PostgreSQL Unicode\r\n");

  const long filePeak = ExportPeakKib(file);
  const long serverPeak = ExportPeakKib(server);
  ASSERT_GT(filePeak, 0);
  ASSERT_GT(serverPeak, 0);
  for (const char* document : {"subjectxml.xml", "tev10xml.xml"}) {
    const std::string expected = test::ReadFile(file / "site" / document);
    const std::string actual = test::ReadFile(server / "site" / document);
    EXPECT_TRUE(actual == expected) << document << " differs from the SQLite export at: "
                                    << FirstDifference(actual, expected);
  }
  EXPECT_NE(test::ReadFile(file / "site" / "tev10xml.xml").find("<Yr>2399</Yr>"), std::string::npos);
  EXPECT_LE(serverPeak, 2 * filePeak) << "KiB at the most, from the server and from the file";
}
#endif

}  // namespace
}  // namespace marksend
