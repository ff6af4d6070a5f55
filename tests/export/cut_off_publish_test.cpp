// An export killed after each rename of its publish in turn, over a site that
// the same school's other export had published: the grade viewer, run by
// php, then answers all-old, all-new or that the results are being updated,
// never one export's results under the other's subject names; the next run
// on the folder puts the old site back whole before anything else, then
// publishes its own, leaving nothing else.
#ifndef _WIN32  // fork and SIGKILL
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "db/sqlite/sqlite_provider.h"
#include "export/export_thread.h"
#include "export/site_files.h"
#include "os/folder_lock.h"
#include "publish/site_publisher.h"
#include "support/lookup_answer.h"
#include "support/publish_order.h"
#include "support/recording_host.h"
#include "support/test_support.h"
#include "web/page_texts.h"

namespace marksend {
namespace {

using test::kPublishOrder;
using test::ReadFile;
using test::TempDir;

const std::string& kMark = test::kMarkB;

int killAfter = 0;
int renamed = 0;
bool KillAfterRenames(std::string_view step, std::string_view) {
  if (step == "renamed" && ++renamed == killAfter) ::raise(SIGKILL);
  return false;
}

class CutOffPublish : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string school = ReadFile(test::SourcePath("tests/export/fixtures/school.sql"));
    test::MakeSqliteDatabase(dbDir_ / "a.db", school);
    test::MakeSqliteDatabase(dbDir_ / "b.db",
                             school + "UPDATE RegMSubject SET SubjectName = SubjectName || '" + kMark +
                                 "';\nUPDATE ComMPerson SET LastName = LastName || '" + kMark + "';\n");
  }

  // One export of school ("a" or "b") into folder on this thread.
  void Export(const std::string& school, const std::filesystem::path& folder) const {
    db::Connection connection;
    connection.Open(db::OpenSqliteSession(dbDir_ / (school + ".db")));
    test::RecordingHost host;
    host.folder = folder.string();
    host.inputPage = std::string(web::InputPage());
    host.viewerPage = std::string(web::GradeViewerPage());
    TExportThread(host, connection).Execute();
  }

  // The grade viewer's answer for the fixture's first student, as php runs it.
  std::string LookUp(const std::filesystem::path& site) const {
    const auto r =
        test::Run("TMPDIR='" + dbDir_.path().string() +
                      "' php -r '$_POST = array(\"ID\" => \"01234\", \"BDate\" => \"05/03/2551\"); "
                      "include \"gradeviewer.php\";'",
                  site);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
  }

  static std::string Source(const std::string& page) { return test::AnswerSource(page); }

  // The site's files, but for what the grade viewer keeps beside the pages
  // (made by the look-ups), which no publish touches.
  static std::map<std::string, std::string> Files(const std::filesystem::path& site) {
    std::map<std::string, std::string> files;
    const std::string count = std::filesystem::path(kGuessCountSlotsName).begin()->string();
    for (const auto& entry : std::filesystem::directory_iterator(site)) {
      const std::string name = entry.path().filename().string();
      if (name != kSiteSecretName && name != count) files[name] = ReadFile(entry.path());
    }
    return files;
  }

  TempDir dbDir_;
};

TEST_F(CutOffPublish, AnswersAreNeverMixedAndTheNextRunPutsTheOldSiteBack) {
  for (int kill = 1; kill <= static_cast<int>(kPublishOrder.size()); ++kill) {
    SCOPED_TRACE("killed after renaming " + kPublishOrder[static_cast<size_t>(kill - 1)]);
    TempDir site;
    Export("a", site.path());
    const auto old = Files(site.path());
    ASSERT_EQ(old.size(), kPublishOrder.size());
    ASSERT_EQ(Source(LookUp(site.path())), "a");

    killAfter = kill;
    renamed = 0;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      SitePublisher::SetFaultHook(KillAfterRenames);
      Export("b", site.path());
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

    const std::string answer = Source(LookUp(site.path()));
    const std::string& last = kPublishOrder[static_cast<size_t>(kill - 1)];
    if (last == "subjectxml.xml")  // the new catalogue beside the old results and index
      EXPECT_EQ(answer, "updating");
    else
      EXPECT_EQ(answer, kill < 4 ? "a" : "b");

    // As the next run begins: the cut-off publish is undone.
    {
      FolderLock lock(site.path());
      SitePublisher(site.path()).RemoveLeftovers(kPublishOrder);
    }
    EXPECT_EQ(Files(site.path()), old) << "not the old site, or something left beside it";
    EXPECT_EQ(Source(LookUp(site.path())), "a");

    // And the run goes on to publish everything, leaving nothing else.
    Export("b", site.path());
    std::vector<std::string> names;
    for (const auto& [name, bytes] : Files(site.path())) names.push_back(name);
    std::vector<std::string> expected = kPublishOrder;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    EXPECT_EQ(Source(LookUp(site.path())), "b");
  }
}

}  // namespace
}  // namespace marksend

#endif
