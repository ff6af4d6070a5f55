#include "platform/folder_lock.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/error.h"
#include "platform/path_text.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace marksend {

namespace {

[[noreturn]] void Busy(const std::filesystem::path& folder) {
  throw Error("Another export is writing into the folder " + PathText(folder) +
              "; no file was changed. Try again when it has finished.");
}

[[noreturn]] void CannotLock(const std::filesystem::path& folder, int err) {
  throw Error("Cannot lock the folder " + PathText(folder) + " for the export: " + std::strerror(err));
}

}  // namespace

#ifdef _WIN32

// Opened without sharing and deleted when closed: a second open fails while
// the first handle lives, and Windows closes it when the process dies.
FolderLock::FolderLock(const std::filesystem::path& folder) : path_(folder / kFileName) {
  const errno_t err = _wsopen_s(&fd_, path_.c_str(), _O_RDWR | _O_CREAT | _O_TEMPORARY | _O_BINARY,
                                _SH_DENYRW, _S_IREAD | _S_IWRITE);
  if (err == EACCES && std::filesystem::is_directory(folder)) Busy(folder);
  if (err != 0) CannotLock(folder, err);
}

FolderLock::~FolderLock() { _close(fd_); }

#else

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

#endif

}  // namespace marksend
