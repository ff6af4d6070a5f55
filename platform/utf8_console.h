// Standard output and error that carry the program's UTF-8 text unchanged.
// On Windows a console is written through WriteConsoleW (its code page cannot
// show Thai), and a redirected stream is switched to binary so UTF-8 bytes and
// '\n' reach the file as they are; elsewhere nothing needs doing.
// Call once from main() before anything is written.
#pragma once

#include <streambuf>
#include <string>

namespace marksend {

void UseUtf8Console();

#ifdef _WIN32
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
#endif

}  // namespace marksend
