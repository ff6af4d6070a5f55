#include <windows.h>
// after windows.h, which it builds on
#include <shellapi.h>

#include <memory>

#include "base/utf16.h"
#include "os/program_arguments.h"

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

}  // namespace marksend
