// Reads a small file that the tool takes lines from (the school's web server
// rules, the journal of a publish) without being led elsewhere: only a
// regular file, never through a symbolic link, a device or a pipe, and only
// up to a size limit. One file per system: posix/regular_file.cpp,
// windows/regular_file.cpp. Thread-safe (no shared state).
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace marksend {

// The bytes of the file at path; nullopt when nothing of that name is there.
// Throws Error naming the file, and saying what to do, when it is a symbolic
// link, not a regular file, larger than limit bytes or cannot be read;
// purpose says why it was read ("to keep ... in it").
std::optional<std::string> ReadRegularFile(const std::filesystem::path& path, std::size_t limit,
                                           const std::string& purpose);

}  // namespace marksend
