#include "os/file_access.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/path_text.h"
#include "base/write_failure.h"

namespace marksend {

ReplacementAccess AccessToReplace(const std::filesystem::path& target) {
  ReplacementAccess access;
  struct stat old {};
  if (::lstat(target.c_str(), &old) != 0) return access;
  if (S_ISDIR(old.st_mode)) throw WriteFailure(PathText(target), "a folder of that name is in the way");
  if (!S_ISREG(old.st_mode)) return access;  // a link is replaced, not followed
  access.mode = 0600;                        // no wider than the old file until its mode is taken over
  access.prepare = [target, old](int fd) {
    // Owner and group as far as the process may set them: root sets both,
    // the owner of a file can still keep a group it belongs to.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
      [[maybe_unused]] const int ignored = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
    // After chown, which may clear the set-id bits.
    if (::fchmod(fd, old.st_mode & 07777) != 0)
      throw WriteFailure(PathText(target),
                         std::string("cannot set its permissions: ") + std::strerror(errno));
  };
  return access;
}

FileOutcome CopyAccess(const std::filesystem::path& from, const std::filesystem::path& to) {
  struct stat old {};
  if (::lstat(from.c_str(), &old) != 0) return FileOutcome::Failed(std::strerror(errno));
  if (::chown(to.c_str(), old.st_uid, old.st_gid) != 0) {
    [[maybe_unused]] const int ignored = ::chown(to.c_str(), static_cast<uid_t>(-1), old.st_gid);
  }
  if (::chmod(to.c_str(), old.st_mode & 07777) != 0) return FileOutcome::Failed(std::strerror(errno));
  return FileOutcome::Done();
}

FileOutcome SecondName(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  std::filesystem::create_hard_link(from, to, ec);  // a link is linked, not followed
  return ec ? FileOutcome::Failed(ec.message()) : FileOutcome::Done();
}

}  // namespace marksend
