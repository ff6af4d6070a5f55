#include "os/console.h"

#include <windows.h>
// after windows.h, which it builds on
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>

#include "base/utf16.h"

namespace marksend {

namespace {

struct LocalFreeDeleter {
  void operator()(wchar_t** p) const { LocalFree(p); }
};

}  // namespace

ProgramArguments::ProgramArguments(int argc, char* argv[]) {
  int count = 0;
  const std::unique_ptr<wchar_t*, LocalFreeDeleter> wide(CommandLineToArgvW(GetCommandLineW(), &count));
  if (!wide) {
    for (int i = 0; i < argc; ++i) texts_.emplace_back(argv[i]);  // the ANSI ones are all there is
  } else {
    for (int i = 0; i < count; ++i) texts_.push_back(WideToUtf8(wide.get()[i]));
  }
  for (const auto& text : texts_) pointers_.push_back(text.c_str());
  pointers_.push_back(nullptr);
}

namespace {

// A stream buffer that writes UTF-8 text to a Windows console as UTF-16.
// Holds back the bytes of a character that is not complete yet. Used from
// one thread at a time (as std::cout is).
class ConsoleBuffer : public std::streambuf {
 public:
  explicit ConsoleBuffer(void* console) : console_(console) {}
  ~ConsoleBuffer() override { Flush(); }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* data, std::streamsize size) override;
  int sync() override;

 private:
  bool Flush();

  void* console_;
  std::string pending_;
};

// The length of the longest prefix of text that ends on a whole UTF-8 character.
std::size_t CompletePrefix(const std::string& text) {
  std::size_t start = text.size();
  for (int back = 0; back < 4 && start > 0; ++back) {
    const auto byte = static_cast<unsigned char>(text[start - 1]);
    if ((byte & 0xC0) != 0x80) {  // a lead byte or ASCII
      const std::size_t need = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
      return text.size() - (start - 1) >= need ? text.size() : start - 1;
    }
    --start;
  }
  return text.size();  // no lead byte near the end: not UTF-8 to hold back
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// Points stream at the console behind handle. The buffer is never freed:
// the standard streams are flushed after everything else is gone.
void ToConsole(std::ostream& stream, HANDLE handle) { stream.rdbuf(new ConsoleBuffer(handle)); }

}  // namespace

ConsoleBuffer::int_type ConsoleBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  pending_.push_back(traits_type::to_char_type(c));
  if (c == '\n' && !Flush()) return traits_type::eof();
  return c;
}

std::streamsize ConsoleBuffer::xsputn(const char* data, std::streamsize size) {
  pending_.append(data, static_cast<std::size_t>(size));
  if (pending_.find('\n') != std::string::npos || pending_.size() > 4096) {
    if (!Flush()) return 0;
  }
  return size;
}

int ConsoleBuffer::sync() { return Flush() ? 0 : -1; }

bool ConsoleBuffer::Flush() {
  const std::size_t whole = CompletePrefix(pending_);
  if (whole == 0) return true;
  const std::wstring wide = Utf8ToWide(std::string_view(pending_).substr(0, whole));
  pending_.erase(0, whole);
  const wchar_t* at = wide.data();
  DWORD left = static_cast<DWORD>(wide.size());
  while (left > 0) {
    DWORD written = 0;
    if (!WriteConsoleW(console_, at, left, &written, nullptr) || written == 0) return false;
    at += written;
    left -= written;
  }
  return true;
}

void UseUtf8Console() {
  std::fflush(stdout);
  std::fflush(stderr);
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (IsConsole(out))
    ToConsole(std::cout, out);
  else
    _setmode(_fileno(stdout), _O_BINARY);
  if (IsConsole(err))
    ToConsole(std::cerr, err);
  else
    _setmode(_fileno(stderr), _O_BINARY);
}

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

}  // namespace marksend
