// Moves a finished temporary file over its target in one step. On Windows a
// file that another program holds open (a web server serving it, a virus
// scanner) cannot be replaced until it lets go, so that is tried again for a
// bounded time before giving up. One file per system:
// posix/file_replacement.cpp, windows/file_replacement.cpp. Thread-safe.
#pragma once

#include <chrono>
#include <filesystem>

#include "base/file_outcome.h"

namespace marksend {

inline constexpr std::chrono::milliseconds kReplacePatience{3000};

// Renames temp over target. When it cannot, temp is left in place for the
// caller to remove.
FileOutcome ReplaceWithTemp(const std::filesystem::path& temp, const std::filesystem::path& target,
                            std::chrono::milliseconds patience = kReplacePatience);

}  // namespace marksend
