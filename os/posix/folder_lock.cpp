#include "os/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os/folder_lock_reasons.h"

namespace marksend {

using folder_lock::Busy;
using folder_lock::CannotLock;

// flock, not fcntl locks: it belongs to the open file, so it cannot be lost
// when another descriptor of the same file is closed in this process.
FolderLock::FolderLock(const std::filesystem::path& folder) : path_(folder / kFileName) {
  // The holder removes the file as it lets go; a file locked after that
  // removal is no longer the lock, so check that the path still names it.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) CannotLock(folder, errno);
    int rc;
    do rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      const int err = errno;
      ::close(fd);
      if (err == EWOULDBLOCK) Busy(folder);
      CannotLock(folder, err);
    }
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) == 0 && ::lstat(path_.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      fd_ = fd;
      return;
    }
    ::close(fd);
  }
  Busy(folder);
}

FolderLock::~FolderLock() {
  ::unlink(path_.c_str());
  ::close(fd_);
}

}  // namespace marksend
