// The Windows build's export over Windows ODBC: marksend-export.exe under
// Wine, whose odbc32 hands the calls to this machine's unixODBC and the
// PostgreSQL driver, exports the sample school from a throwaway cluster and
// gives the same documents, byte for byte, as the Linux build from the same
// server. The Windows stage of scripts/test names the .exe in
// MARKSEND_WINDOWS_EXPORT; without it the test is skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/postgres_cluster.h"
#include "support/postgres_school.h"
#include "support/test_support.h"

namespace marksend {
namespace {

using test::Counts;
using test::FirstDifference;
using test::RunResult;
using test::TempDir;

const std::string kYear = "2566";

TEST(WindowsOdbcExport, GivesTheSameDocumentsAsTheLinuxBuild) {
#ifdef _WIN32
  GTEST_SKIP() << "the Linux side of the comparison; it starts the Windows build under Wine";
#endif
  const char* windowsTool = std::getenv("MARKSEND_WINDOWS_EXPORT");
  if (!windowsTool || !*windowsTool)
    GTEST_SKIP() << "run by the Windows stage (scripts/test --windows), which names the .exe in "
                    "MARKSEND_WINDOWS_EXPORT";
  const auto bin = test::PostgresBin();
  ASSERT_TRUE(bin) << test::kNoPostgresServer;

  TempDir wd;
  const RunResult made = test::Run(
      "'" + test::BinPath("marksend-sample") + "' --out school.db --students 150 --year " + kYear, wd.path());
  ASSERT_EQ(made.exitCode, 0) << made.err;

  // The name and password carry what a connection string must quote.
  TempDir clusterDir;
  const std::string database = "โรงเรียนตัวอย่าง", password = "school;pw}x";
  test::PostgresCluster cluster(*bin, clusterDir.path(), "marksend", password);
  cluster.Sql("postgres", "CREATE DATABASE \"" + database + "\";");
  cluster.Sql(database, test::ReadFile(test::SourcePath("sample/schema.postgresql.sql")));
  cluster.Sql(database, test::SchoolRows(wd / "school.db"));

  const std::string config = "[Database]\r\nProvider=MSSQL\r\n[MSSQL]\r\nDatabase Server=127.0.0.1," +
                             std::to_string(cluster.port()) + "\r\nDatabase Name=" + database +
                             "\r\nUser ID=marksend\r\nPassword=" + password +
                             "\r\nDriver=PostgreSQL Unicode\r\n";
  const std::string arguments = " --out site --year " + kYear;
  struct Side {
    const char* name;
    std::string command;
  };
  const Side sides[] = {{"linux", "'" + test::BinPath("marksend-export") + "'" + arguments},
                        {"windows", "wine '" + std::string(windowsTool) + "'" + arguments}};
  std::string summary[2];
  for (int i = 0; i < 2; ++i) {
    const auto folder = wd / sides[i].name;
    std::filesystem::create_directories(folder / "site");
    test::WriteFile(folder / "Config.ini", config);
    const RunResult run = test::Run(sides[i].command, folder);
    ASSERT_EQ(run.exitCode, 0) << sides[i].name << ": " << run.err;
    summary[i] = Counts(run.out);
  }

  EXPECT_EQ(summary[1], summary[0]);
  EXPECT_NE(summary[0].find("students: 150,"), std::string::npos) << summary[0];
  for (const char* document :
       {".htaccess", "subjectxml.xml", "tev10xml.xml", "input.php", "gradeviewer.php"}) {
    const std::string fromLinux = test::ReadFile(wd / "linux" / "site" / document);
    const std::string fromWindows = test::ReadFile(wd / "windows" / "site" / document);
    EXPECT_TRUE(fromWindows == fromLinux)
        << document << " from the Windows build differs at: " << FirstDifference(fromWindows, fromLinux);
  }
}

}  // namespace
}  // namespace marksend
