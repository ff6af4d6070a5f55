#include "os/folder_sync.h"

namespace marksend {

void SyncFolder(const std::filesystem::path&) {}

}  // namespace marksend
