// The publish step on its own: staged files go into place together, a failed
// publish puts back what it had replaced, leftovers of killed runs go, and a
// replaced file keeps its owner, group and mode (checked as root).
#include "platform/site_publisher.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>

#include "platform/error.h"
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
  for (const auto& [name, own] : cases) EXPECT_EQ(SitePublisher::IsTemporaryName(name), own) << name;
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
    EXPECT_TRUE(SitePublisher::IsTemporaryName(staged.filename().string()));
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

TEST(SitePublisherTest, LeftoversOfEarlierRunsAreRemovedAndNothingElse) {
  TempDir folder;
  const std::vector<std::string> leftovers{".htmarksend-tev10xml.xml.99.3.tmp", ".subjectxml.xml.417.tmp"};
  const std::vector<std::string> kept{".htaccess", ".htmarksend-index", "notes.tmp", "tev10xml.xml"};
  for (const auto& name : leftovers) test::WriteFile(folder / name, "<Stds><Std>torn");
  for (const auto& name : kept) test::WriteFile(folder / name, "keep");
  std::filesystem::create_directory(folder / ".htmarksend-x.1.1.tmp");  // not a file this tool made
  SitePublisher(folder.path()).RemoveLeftovers();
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
