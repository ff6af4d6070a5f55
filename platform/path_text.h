// A path as UTF-8 text, for messages and for libraries that take UTF-8 file
// names (SQLite). path::string() gives the ANSI code page under MSVC's
// standard library, which cannot hold Thai. Thread-safe.
#pragma once

#include <filesystem>
#include <string>

namespace marksend {

std::string PathText(const std::filesystem::path& path);

}  // namespace marksend
