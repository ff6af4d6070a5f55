// A path as UTF-8 text and back, for messages, settings and libraries that
// take UTF-8 file names (SQLite). path::string() gives the ANSI code page
// under MSVC's standard library, which cannot hold Thai. Thread-safe.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace marksend {

std::string PathText(const std::filesystem::path& path);

// The path that UTF-8 text names.
std::filesystem::path PathFromText(std::string_view text);

// The separator of folder texts as the user sees them ("\\" on Windows).
constexpr char NativeSeparator() { return static_cast<char>(std::filesystem::path::preferred_separator); }

// Whether c separates folders in a path text: "/" everywhere, and the
// native separator too.
constexpr bool IsFolderSeparator(char c) { return c == '/' || c == NativeSeparator(); }

}  // namespace marksend
