#include "os/file_status.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstring>

#include "base/error.h"
#include "base/path_text.h"

namespace marksend {

FileStatus StatFile(const std::filesystem::path& path) {
  struct _stat64 st;
  if (_wstat64(path.c_str(), &st) != 0)
    throw Error("Cannot examine the file " + PathText(path) + ": " + std::strerror(errno));
  // The C runtime gives no file number; st_ino is always 0 there.
  return {static_cast<std::uint64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtime),
          static_cast<std::int64_t>(st.st_ino)};
}

}  // namespace marksend
