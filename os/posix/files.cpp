#include "os/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "base/error.h"
#include "base/path_text.h"
#include "base/write_failure.h"
#include "os/regular_file_reasons.h"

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

namespace marksend::descriptor {

int OpenNew(const std::filesystem::path& p, int mode) {
  int fd;
  do fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}
long long WriteSome(int fd, const char* data, std::size_t size) { return ::write(fd, data, size); }
int Flush(int fd) { return ::fsync(fd); }
int Close(int fd) { return ::close(fd); }

}  // namespace marksend::descriptor

namespace marksend {

FileOutcome ReplaceWithTemp(const std::filesystem::path& temp, const std::filesystem::path& target,
                            std::chrono::milliseconds) {
  // POSIX replaces a file that others hold open: no patience needed.
  std::error_code ec;
  std::filesystem::rename(temp, target, ec);
  return ec ? FileOutcome::Failed(ec.message()) : FileOutcome::Done();
}

FileStatus StatFile(const std::filesystem::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0)
    throw Error("Cannot examine the file " + PathText(path) + ": " + std::strerror(errno));
  return {static_cast<std::uint64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtime),
          static_cast<std::int64_t>(st.st_ino)};
}

void SyncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

namespace {

// Closes the descriptor however the read ends.
struct Descriptor {
  int fd;
  ~Descriptor() { ::close(fd); }
};

}  // namespace

std::optional<std::string> ReadRegularFile(const std::filesystem::path& path, std::size_t limit,
                                           const std::string& purpose) {
  using namespace regular_file;
  std::string text;
  // O_NOFOLLOW refuses a link; O_NONBLOCK keeps a pipe from blocking the
  // open, and fstat then refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT) return std::nullopt;
    if (err == ELOOP) Refuse(path, purpose, kLink);
    Refuse(path, purpose, std::strerror(err));
  }
  const Descriptor held{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) Refuse(path, purpose, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) Refuse(path, purpose, kNotFile);
  if (static_cast<std::uint64_t>(st.st_size) > limit) Refuse(path, purpose, TooLarge(limit));
  char buffer[1 << 14];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Refuse(path, purpose, std::strerror(errno));
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > limit) Refuse(path, purpose, TooLarge(limit));  // it grew while read
  }
  return text;
}

}  // namespace marksend
