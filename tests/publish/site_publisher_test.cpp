// The publish step on its own: staged files go into place together, a failed
// publish puts back what it had replaced (also where the file system has no
// hard links), a publish cut off between two renames is undone by the next
// publisher, leftovers of killed runs go, and a replaced file keeps its
// owner, group and mode (checked as root).
#include "publish/site_publisher.h"

#include <gtest/gtest.h>

#include "publish/temporary_names.h"
#ifndef _WIN32
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>

#include "base/error.h"
#include "support/test_support.h"

namespace marksend {
namespace {

using test::ReadFile;
using test::TempDir;
using Order = SitePublisher::Order;

std::vector<std::string> Entries(const TempDir& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

#ifndef _WIN32
struct stat Lstat(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}
#endif

// The site's files as a caller names them, for the temporary names that
// versions without a journal left.
const std::vector<std::string> kSiteNames{"subjectxml.xml", "tev10xml.xml", "input.php", ".htaccess"};

TEST(SitePublisherTest, TemporaryNamesAreOnlyTheToolsOwn) {
  const std::vector<std::pair<std::string, bool>> cases{
      {".htmarksend-tev10xml.xml.4242.1.tmp", true},
      {".htmarksend-.htaccess.1.17.tmp", true},
      {".htmarksend-.htmarksend-index.9.3.tmp", true},
      {".tev10xml.xml.123456789.tmp", true},  // the names older versions used
      {"..htaccess.5.tmp", true},
      {".htmarksend-index", false},
      {".htmarksend.lock", false},
      {".htmarksend-tev10xml.xml.tmp", false},
      {".htmarksend-tev10xml.xml.12.tmp", false},
      {".htmarksend-.1.2.tmp", false},
      {".htmarksend-a.x1.2.tmp", false},
      {".notes.txt.12.tmp", false},
      {".tev10xml.xml.tmp", false},
      {"tev10xml.xml.12.tmp", false},
      {"report.tmp", false},
  };
  for (const auto& [name, own] : cases) EXPECT_EQ(IsTemporaryName(name, kSiteNames), own) << name;
  // Without the site's names only the journal's kind of name is the tool's.
  EXPECT_FALSE(IsTemporaryName(".tev10xml.xml.123456789.tmp"));
  EXPECT_TRUE(IsTemporaryName(TemporaryNameFor("tev10xml.xml")));
  EXPECT_TRUE(IsTemporaryName(TemporaryNameFor(".htaccess")));
}

TEST(SitePublisherTest, StagedFilesAppearOnlyWhenPublished) {
  TempDir folder;
  test::WriteFile(folder / "a.xml", "old a");
  {
    SitePublisher publisher(folder.path());
    publisher.Stage("a.xml", {"new a"}, ByteOrderMark::Omit, Order::Last);
    publisher.Stage("b.php", {"new b"}, ByteOrderMark::Write, Order::First);
    EXPECT_EQ(ReadFile(folder / "a.xml"), "old a");
    EXPECT_FALSE(std::filesystem::exists(folder / "b.php"));
    const auto staged = publisher.StagedPath("a.xml");
    ASSERT_FALSE(staged.empty());
    EXPECT_TRUE(IsTemporaryName(staged.filename().string()));
    EXPECT_EQ(ReadFile(staged), "new a\r\n");
    publisher.Publish();
  }
  EXPECT_EQ(ReadFile(folder / "a.xml"), "new a\r\n");
  EXPECT_EQ(ReadFile(folder / "b.php"), "\xEF\xBB\xBFnew b\r\n");
  EXPECT_EQ(Entries(folder), (std::vector<std::string>{"a.xml", "b.php"}));

  // Never published: the old files stay and the staged ones go.
  {
    SitePublisher publisher(folder.path());
    publisher.Stage("a.xml", {"newer a"}, ByteOrderMark::Omit, Order::Last);
  }
  EXPECT_EQ(ReadFile(folder / "a.xml"), "new a\r\n");
  EXPECT_EQ(Entries(folder), (std::vector<std::string>{"a.xml", "b.php"}));
}

// A rename that fails part-way (a folder appeared in a file's place after it
// was staged) puts back every file already replaced, and removes the new
// file that had no old one.
TEST(SitePublisherTest, AFailedPublishPutsBackWhatItReplaced) {
  TempDir folder;
  test::WriteFile(folder / "first.php", "old first");
  SitePublisher publisher(folder.path());
  publisher.Stage("first.php", {"new first"}, ByteOrderMark::Omit, Order::First);
  publisher.Stage("fresh.php", {"new fresh"}, ByteOrderMark::Omit, Order::First);
  publisher.Stage("doc.xml", {"new doc"}, ByteOrderMark::Omit, Order::Last);
  std::filesystem::create_directory(folder / "doc.xml");
  try {
    publisher.Publish();
    FAIL() << "published over a folder";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find((folder / "doc.xml").string()), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("no file of the site was changed"), std::string::npos) << e.what();
  }
  EXPECT_EQ(ReadFile(folder / "first.php"), "old first");
  EXPECT_FALSE(std::filesystem::exists(folder / "fresh.php"));
  EXPECT_TRUE(std::filesystem::is_directory(folder / "doc.xml"));
}

// What the fault hook does, set by each test before it publishes.
struct Faults {
  bool noLinks = false;      // every hard link fails, as on FAT or some shares
  bool noCopies = false;     // and every copy
  std::string failRename;    // the rename of this file into place fails
  int killAfterRenames = 0;  // SIGKILL once this many files are in place
  int renamed = 0;
};
Faults faults;

bool InjectFaults(std::string_view step, std::string_view name) {
  if (step == "link") return faults.noLinks;
  if (step == "copy") return faults.noCopies;
  if (step == "rename") return name == faults.failRename;
#ifndef _WIN32
  if (step == "renamed" && ++faults.renamed == faults.killAfterRenames) ::raise(SIGKILL);
#endif
  return false;
}

// Installs the hook for one test and takes it away after.
class PublishFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    faults = Faults{};
    SitePublisher::SetFaultHook(InjectFaults);
  }
  void TearDown() override { SitePublisher::SetFaultHook(nullptr); }

  // The small site's files, in publish order.
  static inline const std::vector<std::string> kNames{"a.php", "b.php", "c.xml", "d.xml"};
  // Old files of a small site, "b.php" new in this run: in publish order.
  static void PlantOldSite(const TempDir& folder) {
    test::WriteFile(folder / "a.php", "old a");
    test::WriteFile(folder / "c.xml", "old c");
    test::WriteFile(folder / "d.xml", "old d");
  }
  static void StageNewSite(SitePublisher& publisher) {
    publisher.Stage("a.php", {"new a"}, ByteOrderMark::Omit, Order::First);
    publisher.Stage("b.php", {"new b"}, ByteOrderMark::Omit, Order::First);
    publisher.Stage("c.xml", {"new c"}, ByteOrderMark::Omit, Order::Last);
    publisher.Stage("d.xml", {"new d"}, ByteOrderMark::Omit, Order::Last);
  }
  static void ExpectOldSite(const TempDir& folder) {
    EXPECT_EQ(ReadFile(folder / "a.php"), "old a");
    EXPECT_FALSE(std::filesystem::exists(folder / "b.php"));
    EXPECT_EQ(ReadFile(folder / "c.xml"), "old c");
    EXPECT_EQ(ReadFile(folder / "d.xml"), "old d");
    EXPECT_EQ(Entries(folder), (std::vector<std::string>{"a.php", "c.xml", "d.xml"}));
  }
};

// Without hard links the old files are kept as copies, so a rename that
// fails late still puts every earlier file back; without copies either, the
// publish does not begin.
TEST_F(PublishFaults, WithoutHardLinksAFailedPublishStillChangesNothing) {
  struct Case {
    const char* name;
    bool noCopies;
    std::string failRename;
    std::string message;
  };
  const std::vector<Case> cases{
      {"links fail, the last rename fails", false, "d.xml", "cannot replace it: injected failure"},
      {"links fail, a middle rename fails", false, "c.xml", "cannot replace it: injected failure"},
      {"links and copies fail", true, "", "cannot keep the old file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    PlantOldSite(folder);
#ifndef _WIN32
    ASSERT_EQ(::chmod((folder / "a.php").c_str(), 0604), 0);
#endif
    faults = Faults{true, c.noCopies, c.failRename};
    {
      SitePublisher publisher(folder.path());
      StageNewSite(publisher);
      try {
        publisher.Publish();
        ADD_FAILURE() << "published";
      } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("no file of the site was changed"), std::string::npos)
            << e.what();
      }
    }
    ExpectOldSite(folder);
#ifndef _WIN32
    EXPECT_EQ(Lstat(folder / "a.php").st_mode & 07777, 0604u) << "the copy put back lost the mode";
#endif
  }
}

#ifndef _WIN32  // fork and SIGKILL
// A publish killed after each rename in turn, with hard links and with
// copies: the next publisher on the folder puts every old file back and
// leaves nothing of the cut-off run.
TEST_F(PublishFaults, APublishKilledBetweenRenamesIsUndoneByTheNext) {
  for (const bool noLinks : {false, true}) {
    for (int kill = 1; kill <= 4; ++kill) {
      SCOPED_TRACE(std::string(noLinks ? "copies" : "links") + ", killed after rename " +
                   std::to_string(kill));
      TempDir folder;
      PlantOldSite(folder);
      faults = Faults{noLinks, false, "", kill};
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        SitePublisher publisher(folder.path());
        StageNewSite(publisher);
        publisher.Publish();
        _exit(0);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
      ASSERT_TRUE(std::filesystem::exists(folder / SitePublisher::kJournalName));
      const std::vector<std::string> order{"a.php", "b.php", "c.xml", "d.xml"};
      for (int i = 0; i < kill; ++i)
        EXPECT_EQ(ReadFile(folder / order[static_cast<size_t>(i)]).substr(0, 3), "new")
            << "the kill came late";

      SitePublisher(folder.path()).RemoveLeftovers(kNames);
      ExpectOldSite(folder);
    }
  }
}
#endif

// A journal that names files outside the tool's own (anything but the site's
// files and the names the tool gives each of them for a while) is refused,
// not acted on.
TEST(SitePublisherTest, ADamagedJournalIsRefusedAndNothingIsRenamed) {
  const std::vector<std::string> journals{
      "MARKSEND-JOURNAL 1\nindex.php\tnotes.txt\t\n",
      "MARKSEND-JOURNAL 1\n../x.php\t.htmarksend-x.php.1.1.tmp\t\n",
      "MARKSEND-JOURNAL 1\nindex.php\t.htmarksend-index.php.1.1.tmp\t.htmarksend-index.php.1.2.tmp\n",
      "MARKSEND-JOURNAL 1\ninput.php\t.htmarksend-notes.txt.1.1.tmp\t\n",
      "MARKSEND-JOURNAL 1\ninput.php\t.htmarksend-input.php.1.1.tmp\tnotes.txt\n",
      "MARKSEND-JOURNAL 1\nindex.php\n",
      "something else\n",
  };
  for (const auto& journal : journals) {
    SCOPED_TRACE(journal);
    TempDir folder;
    test::WriteFile(folder / SitePublisher::kJournalName, journal);
    test::WriteFile(folder / "index.php", "school's page");
    test::WriteFile(folder / "notes.txt", "school's notes");
    test::WriteFile(folder / ".htmarksend-index.php.1.2.tmp", "planted page");
    try {
      SitePublisher(folder.path()).RemoveLeftovers(kSiteNames);
      ADD_FAILURE() << "a damaged journal was accepted";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(SitePublisher::kJournalName), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadFile(folder / "index.php"), "school's page");
    EXPECT_EQ(ReadFile(folder / "notes.txt"), "school's notes");
    EXPECT_TRUE(std::filesystem::exists(folder / ".htmarksend-index.php.1.2.tmp"))
        << "touched before refusing";
  }
}

TEST(SitePublisherTest, LeftoversOfEarlierRunsAreRemovedAndNothingElse) {
  TempDir folder;
  const std::vector<std::string> leftovers{".htmarksend-tev10xml.xml.99.3.tmp", ".subjectxml.xml.417.tmp"};
  const std::vector<std::string> kept{".htaccess", ".htmarksend-index", "notes.tmp", "tev10xml.xml"};
  for (const auto& name : leftovers) test::WriteFile(folder / name, "<Stds><Std>torn");
  for (const auto& name : kept) test::WriteFile(folder / name, "keep");
  std::filesystem::create_directory(folder / ".htmarksend-x.1.1.tmp");  // not a file this tool made
  SitePublisher(folder.path()).RemoveLeftovers(kSiteNames);
  std::vector<std::string> expected = kept;
  expected.push_back(".htmarksend-x.1.1.tmp");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Entries(folder), expected);
}

// Owner, group and mode of the file replaced; a symbolic link replaced by a
// file of the usual mode, its target untouched; a new file under the umask.
#ifndef _WIN32  // owners, groups and modes
TEST(SitePublisherTest, ReplacedFilesKeepOwnerGroupAndMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "setting another owner needs root";
  TempDir folder;
  TempDir elsewhere;
  ::chmod(folder.path().c_str(), 0755);
  test::WriteFile(folder / "grouped.xml", "old");
  ASSERT_EQ(::chown((folder / "grouped.xml").c_str(), 0, 33), 0);  // root:www-data on Debian
  ASSERT_EQ(::chmod((folder / "grouped.xml").c_str(), 0640), 0);
  test::WriteFile(folder / "theirs.php", "old");
  ASSERT_EQ(::chown((folder / "theirs.php").c_str(), 1234, 5678), 0);
  ASSERT_EQ(::chmod((folder / "theirs.php").c_str(), 0604), 0);
  test::WriteFile(elsewhere / "target", "outside");
  ASSERT_EQ(::chmod((elsewhere / "target").c_str(), 0666), 0);
  std::filesystem::create_symlink(elsewhere / "target", folder / "linked.xml");

  const mode_t oldMask = ::umask(027);
  {
    SitePublisher publisher(folder.path());
    for (const char* name : {"grouped.xml", "theirs.php", "linked.xml", "new.php"})
      publisher.Stage(name, {"new"}, ByteOrderMark::Omit, Order::First);
    publisher.Publish();
  }
  ::umask(oldMask);

  const struct stat grouped = Lstat(folder / "grouped.xml");
  EXPECT_EQ(grouped.st_uid, 0u);
  EXPECT_EQ(grouped.st_gid, 33u);
  EXPECT_EQ(grouped.st_mode & 07777, 0640u);
  const struct stat theirs = Lstat(folder / "theirs.php");
  EXPECT_EQ(theirs.st_uid, 1234u);
  EXPECT_EQ(theirs.st_gid, 5678u);
  EXPECT_EQ(theirs.st_mode & 07777, 0604u);
  const struct stat linked = Lstat(folder / "linked.xml");
  EXPECT_TRUE(S_ISREG(linked.st_mode));
  EXPECT_EQ(linked.st_mode & 07777, 0640u);  // 0644 under the umask, not the target's 0666
  EXPECT_EQ(ReadFile(elsewhere / "target"), "outside");
  EXPECT_EQ(Lstat(elsewhere / "target").st_mode & 07777, 0666u);
  EXPECT_EQ(Lstat(folder / "new.php").st_mode & 07777, 0640u);
  for (const char* name : {"grouped.xml", "theirs.php", "linked.xml", "new.php"})
    EXPECT_EQ(ReadFile(folder / name), "new\r\n") << name;
}
#endif

}  // namespace
}  // namespace marksend
