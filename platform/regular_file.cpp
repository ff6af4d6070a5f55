#include "platform/regular_file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <system_error>

#include "platform/error.h"
#include "platform/path_text.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace marksend {

namespace {

[[noreturn]] void Refuse(const std::filesystem::path& path, const std::string& purpose,
                         const std::string& why) {
  throw Error("Cannot read the file " + PathText(path) + " " + purpose + ": " + why);
}

std::string TooLarge(std::size_t limit) {
  return "it is larger than " + std::to_string(limit) + " bytes; shorten it or remove it";
}

constexpr const char* kLink = "it is a symbolic link, which is not followed; put a regular file in its place";
constexpr const char* kNotFile =
    "it is not a regular file (a folder, a device or a pipe); put a regular file in its place";

#ifndef _WIN32
// Closes the descriptor however the read ends.
struct Descriptor {
  int fd;
  ~Descriptor() { ::close(fd); }
};
#endif

}  // namespace

std::optional<std::string> ReadRegularFile(const std::filesystem::path& path, std::size_t limit,
                                           const std::string& purpose) {
  std::string text;
#ifndef _WIN32
  // O_NOFOLLOW refuses a link; O_NONBLOCK keeps a pipe from blocking the
  // open, and fstat then refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT) return std::nullopt;
    if (err == ELOOP) Refuse(path, purpose, kLink);
    Refuse(path, purpose, std::strerror(err));
  }
  const Descriptor held{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) Refuse(path, purpose, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) Refuse(path, purpose, kNotFile);
  if (static_cast<std::uint64_t>(st.st_size) > limit) Refuse(path, purpose, TooLarge(limit));
  char buffer[1 << 14];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Refuse(path, purpose, std::strerror(errno));
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > limit) Refuse(path, purpose, TooLarge(limit));  // it grew while read
  }
#else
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
#endif
  return text;
}

}  // namespace marksend
