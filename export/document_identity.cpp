#include "export/document_identity.h"

#include <fstream>

#include "base/error.h"
#include "base/path_text.h"
#include "export/lookup_key.h"

namespace marksend {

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
