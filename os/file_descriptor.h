// The few calls on a file descriptor that the text-file writer makes, as
// each system spells them. One file per system: posix/file_descriptor.cpp,
// windows/file_descriptor.cpp. Thread-safe.
#pragma once

#include <cstddef>
#include <filesystem>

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
