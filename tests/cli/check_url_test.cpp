// --check-url against a real Apache serving an exported site: with
// AllowOverride None (Apache's default) the exported .htaccess is ignored and
// the two documents are named as served; with FileInfo only the rules make
// every request fail, which is said as such; with All every private file is
// refused.
#ifndef _WIN32  // Apache of this machine
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/apache_server.h"
#include "support/test_support.h"

namespace marksend {
namespace {

using test::RunResult;
using test::TempDir;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class CheckUrl : public ::testing::Test {
 protected:
  void SetUp() override {
    test::MakeSqliteDatabase(wd_ / "school.db",
                             test::ReadFile(test::SourcePath("tests/cli/fixtures/school.sql")));
    test::WriteFile(wd_ / "Config.ini", "[MSAccess]\nDatabase File=school.db\n");
    std::filesystem::create_directory(wd_ / "site");
    const RunResult r = Tool("--out site --year 2566");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Apache's children run as www-data: the site must be readable by others.
    chmod(wd_.path().c_str(), 0755);
    chmod((wd_ / "site").c_str(), 0755);
  }
  RunResult Tool(const std::string& args) {
    return test::Run("'" + test::BinPath("marksend-export") + "' " + args, wd_.path());
  }
  TempDir wd_;
};

TEST_F(CheckUrl, ApacheIgnoringTheRulesIsNamedAndOneApplyingThemPasses) {
  {
    test::ApacheServer apache(wd_ / "site", "None");
    const RunResult r = Tool("--check-url " + apache.Url() + "input.php");
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err << apache.ErrorLog();
    EXPECT_TRUE(Contains(r.out, apache.Url() + "tev10xml.xml: SERVED (200)")) << r.out;
    EXPECT_TRUE(Contains(r.out, apache.Url() + "subjectxml.xml: SERVED (200)")) << r.out;
    EXPECT_TRUE(Contains(r.out, apache.Url() + ".htmarksend-index: refused (403)")) << r.out;
    EXPECT_TRUE(Contains(r.out, ".tmp: refused (403)")) << r.out;
    EXPECT_TRUE(Contains(r.out, "AllowOverride")) << r.out;
  }
  {
    test::ApacheServer apache(wd_ / "site", "FileInfo");
    const RunResult r = Tool("--check-url " + apache.Url());
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err << apache.ErrorLog();
    EXPECT_TRUE(Contains(r.out, apache.Url() + "tev10xml.xml: server error (500), not a refusal")) << r.out;
    EXPECT_FALSE(Contains(r.out, "would be served")) << r.out;
    EXPECT_TRUE(Contains(r.out, "every page of the folder fails too")) << r.out;
  }
  {
    test::ApacheServer apache(wd_ / "site", "All");
    const RunResult r = Tool("--check-url " + apache.Url());
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err << apache.ErrorLog();
    EXPECT_FALSE(Contains(r.out, "SERVED")) << r.out;
    EXPECT_TRUE(Contains(r.out, apache.Url() + "tev10xml.xml: refused (403)")) << r.out;
    EXPECT_TRUE(Contains(r.out, "Every private file of the site is refused.")) << r.out;
  }
}

TEST_F(CheckUrl, NoServerIsExitTwo) {
  const RunResult r = Tool("--check-url http://127.0.0.1:9/");
  EXPECT_EQ(r.exitCode, 2) << r.out;
  EXPECT_TRUE(Contains(r.out, "no answer")) << r.out;
}

}  // namespace
}  // namespace marksend

#endif
