// What ReadRegularFile says when it refuses a file, shared by its POSIX and
// Windows files and the places that read a host's files.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "base/error.h"
#include "base/path_text.h"

namespace marksend::regular_file {

// file as messages name it (a path, or a file on a host).
[[noreturn]] inline void Refuse(const std::string& file, const std::string& purpose, const std::string& why) {
  throw Error("Cannot read the file " + file + " " + purpose + ": " + why);
}
[[noreturn]] inline void Refuse(const std::filesystem::path& path, const std::string& purpose,
                                const std::string& why) {
  Refuse(PathText(path), purpose, why);
}

inline std::string TooLarge(std::size_t limit) {
  return "it is larger than " + std::to_string(limit) + " bytes; shorten it or remove it";
}

inline constexpr const char* kLink =
    "it is a symbolic link, which is not followed; put a regular file in its place";
inline constexpr const char* kNotFile =
    "it is not a regular file (a folder, a device or a pipe); put a regular file in its place";

}  // namespace marksend::regular_file
