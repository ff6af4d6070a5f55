// What identifies a written document without reading it again: its size, its
// modification time in whole seconds and its file number, all three kept by
// a rename and read by PHP's fstat(); and a digest of a small document's bytes.
// Pure functions over the file system; thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>

namespace marksend {

struct DocumentIdentity {
  std::uint64_t size = 0;
  std::int64_t mtime = 0;  // seconds since 1970
  std::int64_t inode = 0;  // 0 where the system has none (Windows)
};

// Throws Error naming the file when it cannot be examined.
DocumentIdentity IdentifyFile(const std::filesystem::path& path);

// FNV-1a (64 bits) of the file's bytes; throws Error when it cannot be read.
std::uint64_t FileDigest(const std::filesystem::path& path);

}  // namespace marksend
