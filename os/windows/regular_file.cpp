#include "os/regular_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "os/regular_file_reasons.h"

namespace marksend {

std::optional<std::string> ReadRegularFile(const std::filesystem::path& path, std::size_t limit,
                                           const std::string& purpose) {
  using namespace regular_file;
  std::string text;
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(path, ec);
  if (!std::filesystem::exists(status)) return std::nullopt;
  if (std::filesystem::is_symlink(status)) Refuse(path, purpose, kLink);
  if (!std::filesystem::is_regular_file(status)) Refuse(path, purpose, kNotFile);
  std::ifstream in(path, std::ios::binary);
  if (!in) Refuse(path, purpose, std::strerror(errno ? errno : EIO));
  char buffer[1 << 14];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (text.size() > limit) Refuse(path, purpose, TooLarge(limit));
  }
  if (in.bad()) Refuse(path, purpose, std::strerror(errno ? errno : EIO));
  return text;
}

}  // namespace marksend
