// marksend-export through the built program, over a small school database.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>

#include "os/folder_lock.h"
#include "support/test_support.h"

namespace marksend {
namespace {

using test::RunResult;
using test::TempDir;

const char* const kNoConnection = "ไม่สามารถติดต่อฐานข้อมูลได้";
const char* const kSuccess = "ส่งออกข้อมูลผลการเรียนขึ้นเว็บไซต์สำเร็จ";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class ExportTool : public ::testing::Test {
 protected:
  void SetUp() override {
    test::MakeSqliteDatabase(wd_ / "school.db",
                             test::ReadFile(test::SourcePath("tests/cli/fixtures/school.sql")));
    test::WriteFile(wd_ / "Config.ini",
                    "[Database]\r\nProvider=MSAccess\r\n[MSAccess]\r\nDatabase File=school.db\r\n");
    std::filesystem::create_directory(wd_ / "site");
  }
  // args is shell text, quoted by the caller where needed.
  RunResult Tool(const std::string& args) {
    return test::Run("'" + test::BinPath("marksend-export") + "' " + args, wd_.path());
  }

  TempDir wd_;
};

TEST_F(ExportTool, ExportsTheGivenYear) {
  const RunResult r = Tool("--out site --year 2566");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, kSuccess)) << r.out;
  EXPECT_TRUE(Contains(r.out, "students: 1, score rows: 2, subjects: 1")) << r.out;
  EXPECT_EQ(r.err, "");  // no bar when standard error is not a terminal
}

// Without --year the school's terms (16 May, 1 November) choose the year.
TEST_F(ExportTool, ExportsTheDefaultYearOfTheDate) {
  RunResult r = Tool("--out site/ --date 2023-05-16");  // 2566: the student's year
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "students: 1,")) << r.out;
  r = Tool("--out site --date 2023-05-15 --allow-empty");  // 2565: nobody
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "students: 0,")) << r.out;
}

TEST_F(ExportTool, AMissingFolderIsNotCreated) {
  const RunResult r = Tool("--out nowhere --year 2566");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.err, "nowhere")) << r.err;
  EXPECT_FALSE(Contains(r.out, kSuccess));
  EXPECT_FALSE(std::filesystem::exists(wd_ / "nowhere"));
}

// The year must be a whole Buddhist-era year: anything else is a bad argument,
// and a Gregorian year is answered with the Buddhist-era one.
TEST_F(ExportTool, AYearThatIsNoAcademicYearIsRefused) {
  std::filesystem::remove(wd_ / "Config.ini");  // refused before connecting
  const std::vector<std::pair<std::string, std::string>> cases{
      {"'2566 OR 1=1'", "not \"2566 OR 1=1\""},
      {"2024", "Buddhist-era years: 2567"},
      {"0", "not \"0\""},
      {"2569.5", "not \"2569.5\""},
      {"-1", "not \"-1\""},
      {"''", "not \"\""},
  };
  for (const auto& [year, message] : cases) {
    const RunResult r = Tool("--out site --year " + year);
    EXPECT_EQ(r.exitCode, 64) << year;
    EXPECT_TRUE(Contains(r.err, message)) << year << ": " << r.err;
    EXPECT_FALSE(std::filesystem::exists(wd_ / "site" / "input.php"));
  }
}

// A year without students over a site that shows them needs --allow-empty;
// without it nothing changes.
TEST_F(ExportTool, AnEmptyYearOverASiteWithStudentsNeedsAllowEmpty) {
  RunResult r = Tool("--out site --year 2566");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::map<std::string, std::string> before;
  for (const char* name : {".htaccess", "subjectxml.xml", "tev10xml.xml", "input.php", "gradeviewer.php"})
    before[name] = test::ReadFile(wd_ / "site" / name);
  r = Tool("--out site --year 2570");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.err, "academic year 2570")) << r.err;
  EXPECT_TRUE(Contains(r.err, "--allow-empty")) << r.err;
  EXPECT_FALSE(Contains(r.out, kSuccess));
  for (const auto& [name, bytes] : before) EXPECT_EQ(test::ReadFile(wd_ / "site" / name), bytes) << name;
  r = Tool("--out site --year 2570 --allow-empty");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "students: 0,")) << r.out;
  EXPECT_FALSE(Contains(test::ReadFile(wd_ / "site" / "tev10xml.xml"), "<Std>"));
}

// A second export into a folder that another one is writing into fails at
// once; the lock is held here by this test process.
TEST_F(ExportTool, ASecondExportIntoTheSameFolderFails) {
  std::optional<FolderLock> held(std::in_place, wd_ / "site");
  RunResult r = Tool("--out site --year 2566");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.err, "Another export is writing into the folder site")) << r.err;
  EXPECT_FALSE(std::filesystem::exists(wd_ / "site" / "tev10xml.xml"));
  held.reset();
  r = Tool("--out site --year 2566");
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST_F(ExportTool, AnUnreadableConfigIniIsNamed) {
  std::filesystem::remove(wd_ / "Config.ini");
  std::filesystem::create_directory(wd_ / "Config.ini");
  const RunResult r = Tool("--out site --year 2566");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(Contains(r.err, (wd_ / "Config.ini").string() + " cannot be read: it is a folder")) << r.err;
  EXPECT_FALSE(Contains(r.err, "TEV10DB.mdb")) << r.err;
}

TEST_F(ExportTool, NoDatabaseIsExitTwo) {
  std::filesystem::remove(wd_ / "Config.ini");  // the default TEV10DB.mdb is not there
  for (const char* args : {"--out site --year 2566", "--print-year"}) {
    const RunResult r = Tool(args);
    EXPECT_EQ(r.exitCode, 2) << args;
    EXPECT_TRUE(Contains(r.err, kNoConnection)) << r.err;
    EXPECT_TRUE(Contains(r.err, "TEV10DB.mdb")) << r.err;
  }
}

// Windows hands main() its arguments in the ANSI code page; a Thai folder
// must arrive whole.
TEST_F(ExportTool, ExportsIntoAThaiFolder) {
  const std::filesystem::path folder = wd_.path() / std::filesystem::path(u8"เว็บไซต์");
  std::filesystem::create_directory(folder);
  const RunResult r = Tool("--out เว็บไซต์ --year 2566");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "students: 1,")) << r.out;
  EXPECT_TRUE(std::filesystem::exists(folder / "tev10xml.xml"));
}

// Thai messages reach a file or pipe as the UTF-8 bytes, each line ended by
// '\n' alone (a text-mode stream on Windows would make it CR LF).
TEST_F(ExportTool, MessagesAreUtf8WithBareNewlines) {
  const RunResult done = Tool("--out site --year 2566");
  EXPECT_EQ(done.exitCode, 0) << done.err;
  EXPECT_TRUE(done.out.starts_with(std::string(kSuccess) + "\nstudents: 1,")) << done.out;
  EXPECT_EQ(done.out.find('\r'), std::string::npos) << done.out;

  std::filesystem::remove(wd_ / "Config.ini");
  const RunResult failed = Tool("--print-year");
  EXPECT_EQ(failed.exitCode, 2);
  EXPECT_TRUE(failed.err.starts_with(std::string(kNoConnection) + "\n")) << failed.err;
  EXPECT_EQ(failed.err.find('\r'), std::string::npos) << failed.err;
}

TEST_F(ExportTool, ASchoolTableThatCannotBeReadFailsTheDefaultYear) {
  test::MakeSqliteDatabase(wd_ / "bare.db", "CREATE TABLE Other (x INTEGER);");
  test::WriteFile(wd_ / "Config.ini", "[MSAccess]\nDatabase File=bare.db\n");
  const RunResult r = Tool("--print-year --date 2023-05-16");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(Contains(r.err, "school record")) << r.err;
}

TEST_F(ExportTool, BadArgumentsAreExit64BeforeConnecting) {
  std::filesystem::remove(wd_ / "Config.ini");  // would be exit 2 if it got that far
  const char* const cases[] = {
      "",
      "site",
      "--out",
      "--out ''",
      "--out site --out other",
      "--out site --print-year",
      "--print-year --year 2566",
      "--year 2566",
      "--out --year 2566",
      "--print-year --date 2023-02-30",
      "--print-year --date 16/05/2023",
      "--print-year --date '2023-05-16 10:00'",
      "--out site --bogus",
      "--out site --allow-empty --allow-empty",
      "--print-year --allow-empty",
      "--check-url",
      "--check-url http://127.0.0.1/ --out site",
  };
  for (const char* args : cases) {
    const RunResult r = Tool(args);
    EXPECT_EQ(r.exitCode, 64) << args;
    EXPECT_TRUE(Contains(r.err, "usage: marksend-export --out FOLDER")) << args << ": " << r.err;
  }
}

// --help names every option the parser takes, and both programs print one version.
TEST_F(ExportTool, HelpNamesEveryOptionAndVersionIsTheSampleTools) {
  const RunResult help = Tool("--help");
  EXPECT_EQ(help.exitCode, 0);
  for (const char* option : {"--out", "--year", "--date", "--allow-empty", "--print-year", "--check-url",
                             "--version", "--help", "exit codes:", "examples:"})
    EXPECT_TRUE(Contains(help.out, option)) << option;

  const RunResult version = Tool("--version");
  EXPECT_EQ(version.exitCode, 0);
  ASSERT_TRUE(version.out.starts_with("marksend-export ")) << version.out;
  const std::string number = version.out.substr(std::string("marksend-export ").size());
  EXPECT_FALSE(number.empty() || number[0] < '0' || number[0] > '9') << version.out;
  const RunResult sample = test::Run("'" + test::BinPath("marksend-sample") + "' --version", wd_.path());
  EXPECT_EQ(sample.exitCode, 0);
  EXPECT_EQ(sample.out, "marksend-sample " + number);
  const RunResult sampleHelp = test::Run("'" + test::BinPath("marksend-sample") + "' --help", wd_.path());
  for (const char* option : {"--out", "--students", "--seed", "--year", "--version", "exit codes:"})
    EXPECT_TRUE(Contains(sampleHelp.out, option)) << option;
}

struct PrintYearCase {
  const char* date;
  const char* year;
};

void PrintTo(const PrintYearCase& c, std::ostream* os) { *os << c.date; }

class PrintYear : public ExportTool, public ::testing::WithParamInterface<PrintYearCase> {};

// The fixture's terms are stored as 16 May and 1 November 2015.
TEST_P(PrintYear, PrintsTheDefaultYear) {
  const RunResult r = Tool(std::string("--print-year --date ") + GetParam().date);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, std::string(GetParam().year) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    TermDays, PrintYear,
    ::testing::Values(PrintYearCase{"2023-05-15", "2565"}, PrintYearCase{"2023-05-16", "2566"},
                      PrintYearCase{"2023-10-31", "2566"}, PrintYearCase{"2023-11-01", "2566"},
                      PrintYearCase{"2024-01-01", "2566"}, PrintYearCase{"2024-05-16", "2567"}));

}  // namespace
}  // namespace marksend
