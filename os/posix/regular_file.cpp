#include "os/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "os/regular_file_reasons.h"

namespace marksend {

namespace {

// Closes the descriptor however the read ends.
struct Descriptor {
  int fd;
  ~Descriptor() { ::close(fd); }
};

}  // namespace

std::optional<std::string> ReadRegularFile(const std::filesystem::path& path, std::size_t limit,
                                           const std::string& purpose) {
  using namespace regular_file;
  std::string text;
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
  return text;
}

}  // namespace marksend
