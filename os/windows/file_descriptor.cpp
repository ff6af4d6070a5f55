#include "os/file_descriptor.h"

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

namespace marksend::descriptor {

// Windows takes only read/write flags as the mode; there are no other bits to keep.
int OpenNew(const std::filesystem::path& p, int) {
  int fd = -1;
  _wsopen_s(&fd, p.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _SH_DENYRW, _S_IREAD | _S_IWRITE);
  return fd;
}
long long WriteSome(int fd, const char* data, std::size_t size) {
  return _write(fd, data, static_cast<unsigned>(size > (1u << 30) ? (1u << 30) : size));
}
int Flush(int fd) { return _commit(fd); }
int Close(int fd) { return _close(fd); }

}  // namespace marksend::descriptor
