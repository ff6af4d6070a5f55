// The file calls that differ between systems: how a file that replaces
// another is created, given its access and put in place; what the system
// keeps about a file; reading a small file without being led elsewhere; the
// raw descriptor calls of the text-file writer; making a folder's renames
// durable. One file per system: posix/files.cpp, windows/files.cpp.
// Thread-safe (no shared state).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/file_outcome.h"

namespace marksend {

// How to create a new file that is to replace target: the mode to create it
// with (0644 less the umask for a new name), and what to do on its open
// descriptor before it is written. Throws Error naming target when a folder
// of that name is in the way.
struct ReplacementAccess {
  int mode = 0644;
  std::function<void(int fd)> prepare;
};
ReplacementAccess AccessToReplace(const std::filesystem::path& target);

// Gives to the owner, group (as far as the process may set them) and mode
// of from.
FileOutcome CopyAccess(const std::filesystem::path& from, const std::filesystem::path& to);

// A second name (a hard link) for from, where one can be removed again while
// others read the file. Windows cannot remove any name of a file that a
// reader (a web server) holds open, so there it fails and the caller keeps a
// copy instead.
FileOutcome SecondName(const std::filesystem::path& from, const std::filesystem::path& to);

// On Windows a file that another program holds open (a web server serving
// it, a virus scanner) cannot be replaced until it lets go, so that is tried
// again for this long before giving up.
inline constexpr std::chrono::milliseconds kReplacePatience{3000};

// Moves the finished temporary file temp over target in one step. When it
// cannot, temp is left in place for the caller to remove.
FileOutcome ReplaceWithTemp(const std::filesystem::path& temp, const std::filesystem::path& target,
                            std::chrono::milliseconds patience = kReplacePatience);

// Makes the renames in a folder durable. The files are complete either way,
// so this never fails: a folder that cannot be synced is left as it is (on
// Windows a rename is written through by MoveFileEx).
void SyncFolder(const std::filesystem::path& folder);

struct FileStatus {
  std::uint64_t size = 0;
  std::int64_t mtime = 0;  // seconds since 1970
  std::int64_t inode = 0;  // 0 where the system has none (Windows)
};

// What the file system keeps about the file at path, read without opening
// it and following a symbolic link. Throws Error naming the file and the
// reason when it cannot be examined.
FileStatus StatFile(const std::filesystem::path& path);

// The bytes of a small file that the tool takes lines from (the school's web
// server rules, the journal of a publish): only a regular file, never through
// a symbolic link, a device or a pipe, and only up to limit bytes; nullopt
// when nothing of that name is there. Throws Error naming the file, and
// saying what to do, when it is refused or cannot be read; purpose says why
// it was read ("to keep ... in it").
std::optional<std::string> ReadRegularFile(const std::filesystem::path& path, std::size_t limit,
                                           const std::string& purpose);

}  // namespace marksend

// The few calls on a file descriptor that the text-file writer makes, as
// each system spells them.
namespace marksend::descriptor {

// Creates path, which must not exist, for writing with mode (where the
// system has modes); -1 with errno set when it cannot.
int OpenNew(const std::filesystem::path& path, int mode);
// Writes up to size bytes; how many were written, or -1 with errno set.
long long WriteSome(int fd, const char* data, std::size_t size);
// Flushes to the disk; 0 when done.
int Flush(int fd);
// 0 when done.
int Close(int fd);

}  // namespace marksend::descriptor
