#include "os/file_replacement.h"

#include <system_error>

namespace marksend {

FileOutcome ReplaceWithTemp(const std::filesystem::path& temp, const std::filesystem::path& target,
                            std::chrono::milliseconds) {
  // POSIX replaces a file that others hold open: no patience needed.
  std::error_code ec;
  std::filesystem::rename(temp, target, ec);
  return ec ? FileOutcome::Failed(ec.message()) : FileOutcome::Done();
}

}  // namespace marksend
