#include "export/document_identity.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "export/lookup_key.h"
#include "platform/error.h"
#include "platform/path_text.h"

namespace marksend {

DocumentIdentity IdentifyFile(const std::filesystem::path& path) {
#ifdef _WIN32
  struct _stat64 st;
  const int rc = _wstat64(path.c_str(), &st);
#else
  struct stat st;
  const int rc = ::stat(path.c_str(), &st);
#endif
  if (rc != 0) throw Error("Cannot examine the file " + PathText(path) + ": " + std::strerror(errno));
  DocumentIdentity identity;
  identity.size = static_cast<std::uint64_t>(st.st_size);
  identity.mtime = static_cast<std::int64_t>(st.st_mtime);
  identity.inode = static_cast<std::int64_t>(st.st_ino);
  return identity;
}

std::uint64_t FileDigest(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error("Cannot read the file " + PathText(path));
  std::uint64_t hash = Fnv1a64({});
  char buffer[64 * 1024];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    hash = Fnv1a64(std::string_view(buffer, static_cast<size_t>(in.gcount())), hash);
    if (in.eof()) break;
  }
  if (in.bad()) throw Error("Cannot read the file " + PathText(path));
  return hash;
}

}  // namespace marksend
