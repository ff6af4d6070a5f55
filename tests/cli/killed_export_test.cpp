// marksend-export killed (SIGKILL) at several points of a run over a sample
// school: the site's files stay as they were, or, killed while publishing,
// new up to some point of the publish order and old after it; the next run
// is not blocked, removes what the killed one left and publishes everything.
#ifndef _WIN32  // fork, exec and SIGKILL
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <thread>

#include "publish/site_publisher.h"
#include "support/publish_order.h"
#include "support/test_support.h"

namespace marksend {
namespace {

using test::kPublishOrder;
using test::ReadFile;
using test::TempDir;

// The site's files as one run wrote them. The index's first line names the
// documents by their times and file numbers, which differ from run to run, so
// the index counts by its records.
std::map<std::string, std::string> SiteFiles(const std::filesystem::path& site) {
  std::map<std::string, std::string> files;
  for (const auto& name : kPublishOrder) {
    std::string text = ReadFile(site / name);
    if (name == ".htmarksend-index") text.erase(0, text.find('\n') + 1);
    files[name] = text;
  }
  return files;
}

class KilledExport : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two schools, so that a file from the killed run differs from the old one.
    for (const char* seed : {"1", "2"}) {
      const auto r = test::Run("'" + test::BinPath("marksend-sample") + "' --out school" + seed +
                                   ".db --students 400 --year 2567 --seed " + seed,
                               wd_.path());
      ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    std::filesystem::create_directory(wd_ / "site");
    UseSchool("1");
    const auto r = test::Run(Command(), wd_.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    old_ = SiteFiles(wd_ / "site");
  }

  void UseSchool(const std::string& seed) {
    test::WriteFile(wd_ / "Config.ini", "[MSAccess]\nDatabase File=school" + seed + ".db\n");
  }
  std::string Command() const { return "'" + test::BinPath("marksend-export") + "' --out site --year 2567"; }

  // Starts the tool and kills it once a name starting with prefix shows in
  // the site's folder (or after delay when prefix is empty). False when the
  // run ended before that.
  bool RunAndKill(const std::string& prefix, std::chrono::milliseconds delay) {
    const pid_t child = fork();
    if (child == 0) {
      if (chdir(wd_.path().c_str()) != 0) _exit(126);
      freopen("/dev/null", "w", stdout);
      freopen("/dev/null", "w", stderr);
      const std::string bin = test::BinPath("marksend-export");
      execl(bin.c_str(), bin.c_str(), "--out", "site", "--year", "2567", static_cast<char*>(nullptr));
      _exit(127);
    }
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::seconds(60);
    bool seen = false;
    int status = 0;
    while (!seen && std::chrono::steady_clock::now() < deadline) {
      if (waitpid(child, &status, WNOHANG) == child) return false;
      if (prefix.empty()) {
        seen = std::chrono::steady_clock::now() - start >= delay;
      } else {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(wd_ / "site", ec))
          if (entry.path().filename().string().rfind(prefix, 0) == 0) seen = true;
      }
      if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return seen && WIFSIGNALED(status);
  }

  TempDir wd_;
  std::map<std::string, std::string> old_;
};

TEST_F(KilledExport, AKilledRunLeavesTheSiteWholeAndTheNextRunCleansUp) {
  UseSchool("2");
  const auto fresh = [&] {
    TempDir other;
    std::filesystem::create_directory(other / "site");
    std::filesystem::copy_file(wd_ / "Config.ini", other / "Config.ini");
    std::filesystem::copy_file(wd_ / "school2.db", other / "school2.db");
    const auto r = test::Run(Command(), other.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return SiteFiles(other / "site");
  }();
  ASSERT_NE(fresh.at("tev10xml.xml"), old_.at("tev10xml.xml"));

  struct Point {
    const char* name;
    std::string prefix;
    std::chrono::milliseconds delay{0};
    bool mayHavePublished = false;  // the kill may land after the renames began
  };
  const std::vector<Point> points{
      {"while connecting and reading", "", std::chrono::milliseconds(30)},
      {"once the rules are staged", ".htmarksend-.htaccess", {}},
      {"while the results are written", ".htmarksend-tev10xml.xml", {}},
      {"once the last page is staged", ".htmarksend-gradeviewer.php", {}, true},
  };
  int killed = 0;
  for (const auto& point : points) {
    SCOPED_TRACE(point.name);
    if (!RunAndKill(point.prefix, point.delay)) continue;  // finished first: nothing to check here
    ++killed;
    const auto now = SiteFiles(wd_ / "site");
    if (!point.mayHavePublished) {
      EXPECT_EQ(now, old_) << "a file changed before every file was staged";
      continue;
    }
    // Old throughout, or new up to a point of the publish order.
    size_t newUpTo = 0;
    while (newUpTo < kPublishOrder.size() &&
           now.at(kPublishOrder[newUpTo]) == fresh.at(kPublishOrder[newUpTo]))
      ++newUpTo;
    for (size_t i = newUpTo; i < kPublishOrder.size(); ++i)
      EXPECT_EQ(now.at(kPublishOrder[i]), old_.at(kPublishOrder[i]))
          << kPublishOrder[i] << " is torn or mixed";
    if (newUpTo == kPublishOrder.size()) {
      UseSchool("1");  // it got as far as publishing: put the old site back for the next point
      ASSERT_EQ(test::Run(Command(), wd_.path()).exitCode, 0);
      UseSchool("2");
    }
  }
  EXPECT_GE(killed, 3) << "too few runs were caught before they ended";

  // The killed runs leave their lock and temporary files; the next run is not
  // blocked by them, removes them (and what a version without a journal left)
  // and publishes everything.
  test::WriteFile(wd_ / "site" / ".tev10xml.xml.123456789.tmp", "<Stds><Std>torn");
  const auto r = test::Run(Command(), wd_.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(SiteFiles(wd_ / "site"), fresh);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(wd_ / "site")) {
    const std::string name = entry.path().filename().string();
    if (std::find(kPublishOrder.begin(), kPublishOrder.end(), name) == kPublishOrder.end())
      left.push_back(name);
  }
  EXPECT_TRUE(left.empty()) << testing::PrintToString(left);
}

}  // namespace
}  // namespace marksend

#endif
