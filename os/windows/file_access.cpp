#include "os/file_access.h"

#include <system_error>

#include "base/path_text.h"
#include "base/write_failure.h"

namespace marksend {

// Windows files have no owner or mode bits that a copy would lose.
ReplacementAccess AccessToReplace(const std::filesystem::path& target) {
  std::error_code ec;
  if (std::filesystem::is_directory(std::filesystem::symlink_status(target, ec)))
    throw WriteFailure(PathText(target), "a folder of that name is in the way");
  return {};
}

FileOutcome CopyAccess(const std::filesystem::path&, const std::filesystem::path&) {
  return FileOutcome::Done();
}

FileOutcome SecondName(const std::filesystem::path&, const std::filesystem::path&) {
  return FileOutcome::Failed("a hard link could not be removed while a web server reads the file");
}

}  // namespace marksend
