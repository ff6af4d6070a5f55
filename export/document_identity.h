// What identifies a written document without reading it again: its size, its
// modification time in whole seconds and its file number, all three kept by
// a rename and read by PHP's fstat(); and a digest of a small document's bytes.
// Pure functions over the file system; thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>

#include "os/files.h"

namespace marksend {

// What the file system keeps of a document: size, time and file number.
using DocumentIdentity = FileStatus;

// Throws Error naming the file when it cannot be examined.
inline DocumentIdentity IdentifyFile(const std::filesystem::path& path) { return StatFile(path); }

// FNV-1a (64 bits) of the file's bytes; throws Error when it cannot be read.
std::uint64_t FileDigest(const std::filesystem::path& path);

}  // namespace marksend
