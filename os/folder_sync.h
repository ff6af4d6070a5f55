// Makes the renames in a folder durable. The files are complete either way,
// so this never fails: a folder that cannot be synced is left as it is. One
// file per system: posix/folder_sync.cpp, windows/folder_sync.cpp (where a
// rename is written through by MoveFileEx). Thread-safe.
#pragma once

#include <filesystem>

namespace marksend {

void SyncFolder(const std::filesystem::path& folder);

}  // namespace marksend
