#include "export/empty_year_guard.h"

#include <fstream>
#include <string>
#include <string_view>

namespace marksend {

bool ResultsDocumentHasStudents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // Read in blocks: a large document is not held whole. The tag may straddle
  // two blocks, so each search starts a tag's length back.
  constexpr std::string_view kStudent = "<Std>";
  std::string window;
  char buffer[1 << 16];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    window.append(buffer, static_cast<size_t>(in.gcount()));
    if (window.find(kStudent) != std::string::npos) return true;
    window.erase(0, window.size() - kStudent.size() + 1);
  }
  return false;
}

}  // namespace marksend
