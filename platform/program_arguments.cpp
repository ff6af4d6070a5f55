#include "platform/program_arguments.h"

#ifdef _WIN32
#include <windows.h>
// after windows.h, which it builds on
#include <shellapi.h>

#include <memory>

#endif

namespace marksend {

#ifdef _WIN32
namespace {

std::string Utf8(const wchar_t* wide) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
  text.pop_back();  // the terminating null
  return text;
}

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
    for (int i = 0; i < count; ++i) texts_.push_back(Utf8(wide.get()[i]));
  }
  for (const auto& text : texts_) pointers_.push_back(text.c_str());
  pointers_.push_back(nullptr);
}
#else
ProgramArguments::ProgramArguments(int argc, char* argv[]) {
  for (int i = 0; i < argc; ++i) texts_.emplace_back(argv[i]);
  for (const auto& text : texts_) pointers_.push_back(text.c_str());
  pointers_.push_back(nullptr);
}
#endif

}  // namespace marksend
