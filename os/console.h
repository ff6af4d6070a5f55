// A console program's arguments and standard streams, as each system hands
// them over. One file per system: posix/console.cpp, windows/console.cpp.
// Call from the main thread.
#pragma once

#include <string>
#include <vector>

namespace marksend {

// The program's command-line arguments as UTF-8. Windows hands main() its
// arguments in the ANSI code page, which turns Thai into '?'; there they are
// rebuilt from the wide command line.
class ProgramArguments {
 public:
  ProgramArguments(int argc, char* argv[]);

  int argc() const { return static_cast<int>(pointers_.size()) - 1; }
  // argv-style: argc() arguments and a null pointer, valid while this lives.
  const char* const* argv() const { return pointers_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<const char*> pointers_;
};

// Standard output and error that carry the program's UTF-8 text unchanged.
// On Windows a console is written through WriteConsoleW (its code page cannot
// show Thai), and a redirected stream is switched to binary so UTF-8 bytes and
// '\n' reach the file as they are; elsewhere nothing needs doing. Call once
// from main() before anything is written.
void UseUtf8Console();

// Whether standard error is a terminal (a bar may then be drawn on it).
bool StandardErrorIsTerminal();

}  // namespace marksend
