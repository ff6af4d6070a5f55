#include "os/file_replacement.h"

#include <windows.h>

#include <string>
#include <system_error>
#include <thread>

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

}  // namespace marksend
