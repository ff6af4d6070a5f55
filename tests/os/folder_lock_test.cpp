// One export per folder: a second lock fails at once with a message, a lock
// whose holder was killed does not block, and letting go leaves no file.
#include "os/folder_lock.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "base/error.h"
#include "support/test_support.h"

namespace marksend {
namespace {

using test::TempDir;

std::string LockFailure(const std::filesystem::path& folder) {
  try {
    FolderLock lock(folder);
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

TEST(FolderLockTest, ASecondExportIntoTheFolderFailsAtOnce) {
  TempDir folder;
  {
    FolderLock first(folder.path());
    EXPECT_TRUE(std::filesystem::exists(folder / FolderLock::kFileName));
    const std::string message = LockFailure(folder.path());
    EXPECT_NE(message.find("Another export is writing into the folder " + folder.path().string()),
              std::string::npos)
        << message;
    TempDir other;
    EXPECT_EQ(LockFailure(other.path()), "") << "another folder is not locked";
  }
  EXPECT_FALSE(std::filesystem::exists(folder / FolderLock::kFileName));
  EXPECT_EQ(LockFailure(folder.path()), "");
}

#ifndef _WIN32  // a holder in a child process, killed
TEST(FolderLockTest, AKilledHoldersLockDoesNotBlock) {
  TempDir folder;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FolderLock held(folder.path());
    const char byte = 'x';
    if (write(ready[1], &byte, 1) != 1) _exit(3);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  EXPECT_NE(LockFailure(folder.path()).find("Another export"), std::string::npos);
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(std::filesystem::exists(folder / FolderLock::kFileName));  // left behind by the killed holder
  EXPECT_EQ(LockFailure(folder.path()), "");
}

#endif

TEST(FolderLockTest, AMissingFolderIsNamed) {
  const std::string message = LockFailure("/no/such/folder");
  EXPECT_NE(message.find("Cannot lock the folder /no/such/folder"), std::string::npos) << message;
}

}  // namespace
}  // namespace marksend
