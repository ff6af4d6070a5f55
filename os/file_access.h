// Who may read a file that replaces another: its owner, group and mode
// taken over from the file it replaces where the system keeps them; and a
// second name for a file that is about to be replaced. One file
// per system: posix/file_access.cpp, windows/file_access.cpp. Thread-safe.
#pragma once

#include <filesystem>
#include <functional>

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

}  // namespace marksend
