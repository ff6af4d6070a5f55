// What the file system keeps about a file, read without opening it. One file
// per system: posix/file_status.cpp, windows/file_status.cpp. Thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>

namespace marksend {

struct FileStatus {
  std::uint64_t size = 0;
  std::int64_t mtime = 0;  // seconds since 1970
  std::int64_t inode = 0;  // 0 where the system has none (Windows)
};

// The status of the file at path, following a symbolic link. Throws Error
// naming the file and the reason when it cannot be examined.
FileStatus StatFile(const std::filesystem::path& path);

}  // namespace marksend
