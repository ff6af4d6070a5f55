// The whole export over ODBC from a real server: the sample school loaded
// into a throwaway PostgreSQL cluster and exported through the PostgreSQL
// ODBC driver gives the same documents, byte for byte, as the SQLite file.
#include <gtest/gtest.h>

#include <string>

#include "support/postgres_cluster.h"
#include "support/postgres_school.h"
#include "support/test_support.h"

namespace marksend {
namespace {

using test::Counts;
using test::FirstDifference;
using test::RunResult;
using test::SchoolRows;
using test::TempDir;

const std::string kYear = "2566";

// Runs marksend-export in folder (which holds its Config.ini) into folder/site.
RunResult Export(const std::filesystem::path& folder) {
  std::filesystem::create_directory(folder / "site");
  return test::Run("'" + test::BinPath("marksend-export") + "' --out site --year " + kYear, folder);
}

TEST(PostgreSqlExport, GivesTheSameDocumentsAsTheSqliteFile) {
  const auto bin = test::PostgresBin();
  if (!bin) GTEST_SKIP() << test::kNoPostgresServer;
  TempDir wd;
  const RunResult made = test::Run(
      "'" + test::BinPath("marksend-sample") + "' --out school.db --students 150 --year " + kYear, wd.path());
  ASSERT_EQ(made.exitCode, 0) << made.err;

  std::filesystem::create_directory(wd / "file");
  std::filesystem::rename(wd / "school.db", wd / "file" / "school.db");
  test::WriteFile(wd / "file" / "Config.ini",
                  "[Database]\r\nProvider=MSAccess\r\n[MSAccess]\r\nDatabase File=school.db\r\n");
  const RunResult fromFile = Export(wd / "file");
  ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err;

  TempDir clusterDir;
  const std::string password = "school;pw}";
  test::PostgresCluster cluster(*bin, clusterDir.path(), "marksend", password);
  cluster.Sql("postgres", "CREATE DATABASE \"โรงเรียนตัวอย่าง\";");
  cluster.Sql("โรงเรียนตัวอย่าง", test::ReadFile(test::SourcePath("sample/schema.postgresql.sql")));
  cluster.Sql("โรงเรียนตัวอย่าง", SchoolRows(wd / "file" / "school.db"));

  std::filesystem::create_directory(wd / "server");
  test::WriteFile(wd / "server" / "Config.ini",
                  "[Database]\r\nProvider=MSSQL\r\n[MSSQL]\r\nDatabase Server=127.0.0.1," +
                      std::to_string(cluster.port()) +
                      "\r\nDatabase Name=โรงเรียนตัวอย่าง\r\nUser ID=marksend\r\nPassword=" + password +
                      "\r\nDriver=PostgreSQL Unicode\r\n");
  const RunResult fromServer = Export(wd / "server");
  ASSERT_EQ(fromServer.exitCode, 0) << fromServer.err;

  EXPECT_EQ(Counts(fromServer.out), Counts(fromFile.out));
  EXPECT_NE(Counts(fromFile.out).find("students: 150,"), std::string::npos) << fromFile.out;
  for (const char* document : {"subjectxml.xml", "tev10xml.xml"}) {
    const std::string expected = test::ReadFile(wd / "file" / "site" / document);
    const std::string actual = test::ReadFile(wd / "server" / "site" / document);
    EXPECT_TRUE(actual == expected) << document << " differs from the SQLite export at: "
                                    << FirstDifference(actual, expected);
  }
}

}  // namespace
}  // namespace marksend
