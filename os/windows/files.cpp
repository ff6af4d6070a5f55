#include "os/files.h"

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#include "base/error.h"
#include "base/path_text.h"
#include "base/write_failure.h"
#include "os/regular_file_reasons.h"

namespace marksend {

// Windows files have no owner or mode bits that a copy would lose.
ReplacementAccess AccessToReplace(const std::filesystem::path& target) {
  std::error_code ec;
  if (std::filesystem::is_directory(std::filesystem::symlink_status(target, ec)))
    throw WriteFailure(PathText(target), "a folder of that name is in the way");
  return {};
}

FileOutcome CopyAccess(const std::filesystem::path&, const std::filesystem::path&) {
  return FileOutcome::Done();
}

FileOutcome SecondName(const std::filesystem::path&, const std::filesystem::path&) {
  return FileOutcome::Failed("a hard link could not be removed while a web server reads the file");
}

}  // namespace marksend

namespace marksend::descriptor {

// Windows takes only read/write flags as the mode; there are no other bits to keep.
int OpenNew(const std::filesystem::path& p, int) {
  int fd = -1;
  _wsopen_s(&fd, p.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _SH_DENYRW, _S_IREAD | _S_IWRITE);
  return fd;
}
long long WriteSome(int fd, const char* data, std::size_t size) {
  return _write(fd, data, static_cast<unsigned>(size > (1u << 30) ? (1u << 30) : size));
}
int Flush(int fd) { return _commit(fd); }
int Close(int fd) { return _close(fd); }

}  // namespace marksend::descriptor

namespace marksend {

namespace {

// Errors that end when the other program closes the file.
bool HeldByAnother(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

}  // namespace

FileOutcome ReplaceWithTemp(const std::filesystem::path& temp, const std::filesystem::path& target,
                            std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return FileOutcome::Done();
    const DWORD error = GetLastError();
    const std::string reason = std::system_category().message(static_cast<int>(error));
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      return FileOutcome::Failed("it is a folder");
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
      return FileOutcome::Failed("it is read-only");
    if (!HeldByAnother(error)) return FileOutcome::Failed(reason);
    if (std::chrono::steady_clock::now() >= deadline)
      return FileOutcome::Failed("another program kept it open (" + reason +
                                 "); close that program or stop the web server, then export again");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

FileStatus StatFile(const std::filesystem::path& path) {
  struct _stat64 st;
  if (_wstat64(path.c_str(), &st) != 0)
    throw Error("Cannot examine the file " + PathText(path) + ": " + std::strerror(errno));
  // The C runtime gives no file number; st_ino is always 0 there.
  return {static_cast<std::uint64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtime),
          static_cast<std::int64_t>(st.st_ino)};
}

void SyncFolder(const std::filesystem::path&) {}

std::optional<std::string> ReadRegularFile(const std::filesystem::path& path, std::size_t limit,
                                           const std::string& purpose) {
  using namespace regular_file;
  std::string text;
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(path, ec);
  if (!std::filesystem::exists(status)) return std::nullopt;
  if (std::filesystem::is_symlink(status)) Refuse(path, purpose, kLink);
  if (!std::filesystem::is_regular_file(status)) Refuse(path, purpose, kNotFile);
  std::ifstream in(path, std::ios::binary);
  if (!in) Refuse(path, purpose, std::strerror(errno ? errno : EIO));
  char buffer[1 << 14];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (text.size() > limit) Refuse(path, purpose, TooLarge(limit));
  }
  if (in.bad()) Refuse(path, purpose, std::strerror(errno ? errno : EIO));
  return text;
}

}  // namespace marksend
