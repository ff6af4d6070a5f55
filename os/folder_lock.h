// One export at a time per folder: an exclusive lock on ".htmarksend.lock" in
// the folder, held while the object lives. The system drops the lock when the
// process ends, however it ends, so a killed run never blocks the next one;
// the name starts with ".ht" so that web servers refuse to serve it. One
// file per system: posix/folder_lock.cpp, windows/folder_lock.cpp.
// Thread rule: one thread owns an object.
#pragma once

#include <filesystem>

namespace marksend {

class FolderLock {
 public:
  static constexpr const char* kFileName = ".htmarksend.lock";

  // Takes the lock at once, or throws Error: another export holds it, or the
  // lock file cannot be made (the folder is missing or read-only, say).
  explicit FolderLock(const std::filesystem::path& folder);
  // Removes the lock file, then lets the lock go.
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

}  // namespace marksend
