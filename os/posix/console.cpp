#include "os/console.h"

#include <unistd.h>

namespace marksend {

// The arguments are already the bytes the user typed: UTF-8.
ProgramArguments::ProgramArguments(int argc, char* argv[]) {
  for (int i = 0; i < argc; ++i) texts_.emplace_back(argv[i]);
  for (const auto& text : texts_) pointers_.push_back(text.c_str());
  pointers_.push_back(nullptr);
}

// A POSIX terminal or file takes the UTF-8 bytes as they are.
void UseUtf8Console() {}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) != 0; }

}  // namespace marksend
