// The one write path (a file staged, then published over the old one) as a
// writer of single files sees it: bytes, modes, failures, readers.
#include "formats/text_file_writer.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"
#include "base/path_text.h"
#include "publish/site_publisher.h"
#include "support/test_support.h"

namespace marksend {
namespace {

namespace fs = std::filesystem;
using test::PublishFile;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

TEST(PublishFile, WritesBomAndCrLfAfterEveryLine) {
  struct Case {
    std::vector<std::string> lines;
    std::string bytes;
  };
  const Case cases[] = {
      {{}, "\xEF\xBB\xBF"},
      {{""}, "\xEF\xBB\xBF\r\n"},
      {{"<?xml version=\"1.0\"?>", "  <a>ก</a>", ""},
       "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n  <a>\xE0\xB8\x81</a>\r\n\r\n"},
      {{"tab\there", "no\rconversion\n"}, "\xEF\xBB\xBFtab\there\r\nno\rconversion\n\r\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    PublishFile(dir / "out.xml", c.lines);
    EXPECT_EQ(ReadFile(dir / "out.xml"), c.bytes);
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"out.xml"});
  }
}

TEST(PublishFile, NewFileGetsNormalPermissionsAndExistingKeepsItsOwn) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows files have no permission bits and no umask";
#else
  TempDir dir;
  const mode_t old = ::umask(022);
  PublishFile(dir / "new.txt", {"x"});
  ::umask(old);
  EXPECT_EQ(fs::status(dir / "new.txt").permissions(), fs::perms(0644));

  WriteFile(dir / "old.txt", "previous content that is longer");
  fs::permissions(dir / "old.txt", fs::perms(0600));
  PublishFile(dir / "old.txt", {"y"});
  EXPECT_EQ(ReadFile(dir / "old.txt"), "\xEF\xBB\xBFy\r\n");
  EXPECT_EQ(fs::status(dir / "old.txt").permissions(), fs::perms(0600));
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"new.txt", "old.txt"}));
#endif
}

#ifndef _WIN32

// Caps the size of files this process may write (root included) so that a
// write fails for real; a write past the cap then fails with EFBIG instead of
// raising SIGXFSZ.
class FileSizeCap {
 public:
  explicit FileSizeCap(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit capped = saved_;
    capped.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &capped);
  }
  ~FileSizeCap() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};
#endif

const char* const kNoSuchFile = "No such file or directory";
const char* const kIsAFolder = "a folder of that name is in the way";

TEST(PublishFile, FailureLeavesOldFileAndNoTemporaryFile) {
  struct Case {
    const char* what;
    std::string target;  // relative to the folder
    std::string reason;  // the system's words
    bool capped;         // file size capped below what is written
  };
  const Case cases[] = {
      {"folder missing", "absent/out.xml", kNoSuchFile, false},
      {"Thai folder missing", "ไม่มี/out.xml", kNoSuchFile, false},
      {"target is a folder", "folder", kIsAFolder, false},
      {"write fails", "old.xml", "File too large", true},
  };
  for (const auto& c : cases) {
#ifdef _WIN32
    if (c.capped) continue;  // no file-size limit to set on Windows
#endif
    TempDir dir;
    WriteFile(dir / "old.xml", "old content");
    fs::create_directory(dir / "folder");
    WriteFile(dir / "folder" / "inside", "kept");
    const auto before = Names(dir.path());
    const fs::path target = dir.path() / PathFromText(c.target);
    try {
#ifndef _WIN32
      std::optional<FileSizeCap> cap;
      if (c.capped) cap.emplace(1024);
#endif
      PublishFile(target, std::vector<std::string>(100, std::string(100, 'z')));
      ADD_FAILURE() << c.what << ": no error";
    } catch (const Error& e) {
      const std::string message = e.what();
      // The path comes as UTF-8 whatever the standard library's narrow encoding.
      const std::u8string expected = fs::path(target).make_preferred().u8string();
      EXPECT_NE(message.find(std::string(expected.begin(), expected.end())), std::string::npos)
          << c.what << ": " << message;
      EXPECT_NE(message.find(c.reason), std::string::npos) << c.what << ": " << message;
    }
    EXPECT_EQ(ReadFile(dir / "old.xml"), "old content") << c.what;
    EXPECT_EQ(ReadFile(dir / "folder" / "inside"), "kept") << c.what;
    EXPECT_EQ(Names(dir.path()), before) << c.what;
    EXPECT_EQ(Names(dir / "folder"), std::set<std::string>{"inside"}) << c.what;
  }
}

// A reader (a web server serving the page) holds the old file open while it
// is replaced. Windows refuses the rename until the reader lets go, so the
// writer waits for it within its patience.
TEST(PublishFile, ReplacesAFileOnceItsReaderLetsGo) {
  TempDir dir;
  WriteFile(dir / "page.php", "old");
  auto reader = std::make_unique<std::ifstream>(dir / "page.php", std::ios::binary);
  ASSERT_TRUE(*reader);
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    reader.reset();
  });
  try {
    PublishFile(dir / "page.php", {"new"});
  } catch (const Error& e) {
    ADD_FAILURE() << e.what();
  }
  release.join();
  EXPECT_EQ(ReadFile(dir / "page.php"), "\xEF\xBB\xBFnew\r\n");
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"page.php"});
}

// A reader that never lets go: the writer gives up after its patience with
// a message that names the file and says what holds it, and leaves nothing
// of its own behind.
TEST(PublishFile, GivesUpOnAReaderThatKeepsTheFileOpen) {
#ifndef _WIN32
  GTEST_SKIP() << "POSIX renames over a file that others hold open";
#else
  TempDir dir;
  WriteFile(dir / "page.php", "old");
  std::ifstream reader(dir / "page.php", std::ios::binary);
  ASSERT_TRUE(reader);
  try {
    PublishFile(dir / "page.php", {"new"});
    ADD_FAILURE() << "replaced a file that a reader holds";
  } catch (const Error& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find((dir / "page.php").string()), std::string::npos) << message;
    EXPECT_NE(message.find("another program kept it open"), std::string::npos) << message;
  }
  EXPECT_EQ(ReadFile(dir / "page.php"), "old");
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"page.php"});
#endif
}

}  // namespace
}  // namespace marksend
