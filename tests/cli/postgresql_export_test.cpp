// The whole export over ODBC from a real server: the sample school loaded
// into a throwaway PostgreSQL cluster and exported through the PostgreSQL
// ODBC driver gives the same documents, byte for byte, as the SQLite file,
// with a student's statements batched or each on its own.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "export/export_thread.h"
#include "platform/db/connection.h"
#include "platform/db/odbc_provider.h"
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

// Runs marksend-export in folder (which holds its Config.ini) into folder/site.
RunResult Export(const std::filesystem::path& folder) {
  std::filesystem::create_directory(folder / "site");
  return test::Run("'" + test::BinPath("marksend-export") + "' --out site --year " + kYear, folder);
}

// Every statement goes through to the session it wraps; counts them.
class CountingSession : public db::Session {
 public:
  explicit CountingSession(std::unique_ptr<db::Session> inner) : inner_(std::move(inner)) {}
  db::ResultSet Execute(const std::string& sql) override {
    ++statements;
    return inner_->Execute(sql);
  }
  bool BatchesStatements() const override { return inner_->BatchesStatements(); }
  size_t StartWindow() override {
    const size_t size = inner_->StartWindow();
    largestWindow = std::max(largestWindow, size);
    return size;
  }
  std::vector<const db::ResultSet*> Prefetch(const std::vector<std::string>& sql) override {
    return inner_->Prefetch(sql);
  }
  size_t largestWindow = 0;
  size_t statements = 0;

 private:
  std::unique_ptr<db::Session> inner_;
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
    std::filesystem::create_directory(wd / "file");
    std::filesystem::rename(wd / "school.db", wd / "file" / "school.db");
    test::WriteFile(wd / "file" / "Config.ini",
                    "[Database]\r\nProvider=MSAccess\r\n[MSAccess]\r\nDatabase File=school.db\r\n");
    fromFile_ = Export(wd / "file");
    if (fromFile_.exitCode != 0) throw std::runtime_error(fromFile_.err);

    cluster.Sql("postgres", "CREATE DATABASE \"" + kDatabase + "\";");
    cluster.Sql(kDatabase, test::PostgresSchema());
    cluster.Sql(kDatabase, test::SchoolRows(wd / "file" / "school.db"));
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
  EXPECT_NE(Counts(fromFile_.out).find("students: 150,"), std::string::npos) << fromFile_.out;
  for (const char* document : {"subjectxml.xml", "tev10xml.xml"}) {
    const std::string expected = FileDocument(document);
    const std::string actual = test::ReadFile(wd / "server" / "site" / document);
    EXPECT_TRUE(actual == expected) << document << " differs from the SQLite export at: "
                                    << FirstDifference(actual, expected);
  }
}

#ifndef _WIN32  // the proxy is POSIX sockets
// The engine over ODBC with each statement on its own and with a student's
// statements in batches, each through a proxy that counts the requests.
TEST_F(PostgreSqlExport, BatchesGiveTheSameDocumentsAsOneByOneInFewerRoundTrips) {
  struct Path {
    bool batches;
    std::uint64_t requests = 0;
    size_t statements = 0;
  };
  Path paths[] = {{false}, {true}};
  for (Path& path : paths) {
    SCOPED_TRACE(path.batches ? "batched" : "one by one");
    test::DelayingProxy proxy(cluster_->port(), std::chrono::microseconds(0));
    db::ServerSettings settings{"127.0.0.1," + std::to_string(proxy.port()), kDatabase, "marksend",
                                kClusterPassword, "PostgreSQL Unicode"};
    auto counting = std::make_unique<CountingSession>(
        db::OpenOdbcSession(settings, {path.batches ? db::Batching::kAlways : db::Batching::kNever}));
    CountingSession& session = *counting;
    EXPECT_EQ(session.BatchesStatements(), path.batches);
    db::Connection connection;
    connection.Open(std::move(counting));
    TempDir out;
    test::RecordingHost host;
    host.folder = out.path().string();
    host.year = kYear;
    TExportThread(host, connection).Execute();
    ASSERT_TRUE(host.Actions("failed").empty()) << host.Actions("failed").front();
    for (const char* document : {"subjectxml.xml", "tev10xml.xml"}) {
      const std::string actual = test::ReadFile(out / document);
      EXPECT_TRUE(actual == FileDocument(document))
          << document
          << " differs from the SQLite export at: " << FirstDifference(actual, FileDocument(document));
    }
    path.statements = session.statements;
    path.requests = proxy.ChunksToServer();
    connection.Close();
  }
  // One by one, every statement waits for its answer before the next is sent.
  EXPECT_GE(paths[0].requests, paths[0].statements);
  EXPECT_EQ(paths[1].statements, paths[0].statements);
  // Batched, a student takes three requests instead of about sixty.
  EXPECT_LT(paths[1].requests * 10, paths[0].statements) << paths[1].requests << " requests";
}
#endif

}  // namespace
}  // namespace marksend
