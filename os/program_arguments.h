// The program's command-line arguments as UTF-8. Windows hands main() its
// arguments in the ANSI code page, which turns Thai into '?'; there they are
// rebuilt from the wide command line. One file per system:
// posix/program_arguments.cpp, windows/program_arguments.cpp. Call from the
// main thread.
#pragma once

#include <string>
#include <vector>

namespace marksend {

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

}  // namespace marksend
