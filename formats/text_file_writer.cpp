#include "formats/text_file_writer.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "base/path_text.h"
#include "base/write_failure.h"
#include "formats/text_layout.h"
#include "os/files.h"

namespace marksend {
namespace {

[[noreturn]] void Fail(const std::filesystem::path& path, const std::string& what, int err) {
  throw WriteFailure(PathText(path), what + ": " + std::strerror(err));
}

// Owns the new file until it is complete: closes the descriptor and removes
// the file on every way out but success.
class NewFile {
 public:
  NewFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile() {
    if (fd_ >= 0) descriptor::Close(fd_);
    if (!path_.empty()) {
      std::error_code ec;
      std::filesystem::remove(path_, ec);
    }
  }
  int fd() const { return fd_; }
  // Closes the descriptor; 0 or an errno value.
  int Close() {
    const int rc = descriptor::Close(fd_);
    fd_ = -1;
    return rc == 0 ? 0 : errno;
  }
  void Release() { path_.clear(); }

 private:
  std::filesystem::path path_;
  int fd_;
};

// Writes all of data to fd; throws Error naming path on failure.
void WriteAll(const std::filesystem::path& path, int fd, const char* data, std::size_t left) {
  while (left > 0) {
    const long long n = descriptor::WriteSome(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(path, "writing failed", errno);
    }
    if (n == 0) Fail(path, "writing failed", EIO);
    data += n;
    left -= static_cast<std::size_t>(n);
  }
}

void WriteLines(const std::filesystem::path& path, int fd, const std::vector<std::string>& lines,
                ByteOrderMark mark) {
  LayOutLines(lines, mark, [&](std::string_view bytes) { WriteAll(path, fd, bytes.data(), bytes.size()); });
}

}  // namespace

void LayOutLines(const std::vector<std::string>& lines, ByteOrderMark mark,
                 const std::function<void(std::string_view bytes)>& write) {
  constexpr std::size_t kBuffer = 64 * 1024;
  std::string buffer;
  buffer.reserve(kBuffer);
  if (mark == ByteOrderMark::Write) buffer += kUtf8ByteOrderMark;
  for (const auto& line : lines) {
    if (buffer.size() + line.size() + kLineEnd.size() > kBuffer) {
      write(buffer);
      buffer.clear();
    }
    if (line.size() + kLineEnd.size() > kBuffer) {
      write(line);  // a long line goes straight out
    } else {
      buffer += line;
    }
    buffer += kLineEnd;
  }
  write(buffer);
}

namespace {

// Creates path (which must not exist), lets prepare act on it, has fill write
// its bytes, flushes and closes it. False when path exists.
bool WriteNew(const std::filesystem::path& path, const std::filesystem::path& target, int mode,
              const std::function<void(int fd)>& prepare, const std::function<void(int fd)>& fill) {
  const int fd = descriptor::OpenNew(path, mode);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    Fail(target, "cannot create a temporary file beside it", errno);
  }
  NewFile temp(path, fd);
  if (prepare) prepare(temp.fd());
  fill(temp.fd());
  if (descriptor::Flush(temp.fd()) != 0) Fail(target, "flushing to disk failed", errno);
  if (const int err = temp.Close(); err != 0) Fail(target, "closing failed", err);
  temp.Release();
  return true;
}

}  // namespace

bool WriteNewTextFile(const std::filesystem::path& path, const std::filesystem::path& target,
                      const std::vector<std::string>& lines, ByteOrderMark mark, int mode,
                      const std::function<void(int fd)>& prepare) {
  return WriteNew(path, target, mode, prepare, [&](int fd) { WriteLines(target, fd, lines, mark); });
}

bool WriteNewFileCopy(const std::filesystem::path& path, const std::filesystem::path& target,
                      const std::filesystem::path& source, int mode,
                      const std::function<void(int fd)>& prepare) {
  std::ifstream in(source, std::ios::binary);
  if (!in) Fail(target, "cannot read " + PathText(source), errno);
  return WriteNew(path, target, mode, prepare, [&](int fd) {
    std::vector<char> buffer(64 * 1024);
    while (in) {
      in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      WriteAll(target, fd, buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    if (!in.eof()) Fail(target, "cannot read " + PathText(source), EIO);
  });
}

}  // namespace marksend
