#include "os/folder_lock.h"

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <cerrno>

#include "os/folder_lock_reasons.h"

namespace marksend {

using folder_lock::Busy;
using folder_lock::CannotLock;

// Opened without sharing and deleted when closed: a second open fails while
// the first handle lives, and Windows closes it when the process dies.
FolderLock::FolderLock(const std::filesystem::path& folder) : path_(folder / kFileName) {
  const errno_t err = _wsopen_s(&fd_, path_.c_str(), _O_RDWR | _O_CREAT | _O_TEMPORARY | _O_BINARY,
                                _SH_DENYRW, _S_IREAD | _S_IWRITE);
  if (err == EACCES && std::filesystem::is_directory(folder)) Busy(folder);
  if (err != 0) CannotLock(folder, err);
}

FolderLock::~FolderLock() { _close(fd_); }

}  // namespace marksend
