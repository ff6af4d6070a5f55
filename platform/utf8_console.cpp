#include "platform/utf8_console.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <iostream>
#endif

namespace marksend {

#ifdef _WIN32
namespace {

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
  const int chars = MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(whole), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(chars), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(whole), wide.data(), chars);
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
#else
void UseUtf8Console() {}
#endif

}  // namespace marksend
