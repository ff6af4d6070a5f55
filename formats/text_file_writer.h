// Writes a text file: UTF-8 with the byte-order mark (or without, for the
// files whose readers choke on it), CR LF after every line, into a new file
// that is flushed before it is closed (or a copy of a file written so). The one way the tool writes a file;
// putting it in place is the site publisher's. Thread-safe (no shared state).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace marksend {

enum class ByteOrderMark { Write, Omit };

// Hands the bytes of the lines, laid out as above, to write in pieces of
// about 64 KiB, so that a large document is never held a second time, whole,
// in memory.
void LayOutLines(const std::vector<std::string>& lines, ByteOrderMark mark,
                 const std::function<void(std::string_view bytes)>& write);

// Creates path, which must not exist yet, with mode (less the umask); lets
// prepare act on the open descriptor before anything is written (to take
// over an owner, say); writes the lines, flushes and closes. Returns false,
// having created nothing, when path exists. On failure the new file is
// removed and an Error names target (the file it is written for).
bool WriteNewTextFile(const std::filesystem::path& path, const std::filesystem::path& target,
                      const std::vector<std::string>& lines, ByteOrderMark mark, int mode,
                      const std::function<void(int fd)>& prepare);

// As WriteNewTextFile, with the bytes of the file source as they are.
bool WriteNewFileCopy(const std::filesystem::path& path, const std::filesystem::path& target,
                      const std::filesystem::path& source, int mode,
                      const std::function<void(int fd)>& prepare);

}  // namespace marksend
