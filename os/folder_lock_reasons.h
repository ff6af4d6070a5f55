// What FolderLock says when it cannot lock, shared by its POSIX and Windows
// files. Internal to them.
#pragma once

#include <cstring>
#include <filesystem>
#include <string>

#include "base/error.h"
#include "base/path_text.h"

namespace marksend::folder_lock {

[[noreturn]] inline void Busy(const std::filesystem::path& folder) {
  throw Error("Another export is writing into the folder " + PathText(folder) +
              "; no file was changed. Try again when it has finished.");
}

[[noreturn]] inline void CannotLock(const std::filesystem::path& folder, int err) {
  throw Error("Cannot lock the folder " + PathText(folder) + " for the export: " + std::strerror(err));
}

}  // namespace marksend::folder_lock
