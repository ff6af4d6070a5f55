// Run() on Windows: the tests write their command lines as POSIX shell text
// ('quoted words', no pipes), so the words are split the shell's way and the
// program started with CreateProcessW and a wide command line, as a user's
// console would start it (a Thai argument arrives as Thai, not as '?').
#ifdef _WIN32  // compiled everywhere when support/ is globbed
#include <windows.h>

#include <stdexcept>
#include <vector>

#include "support/test_support.h"

namespace marksend::test {

namespace {

std::wstring Wide(const std::string& utf8) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}

// Words of shell text: blanks separate, '...' and "..." group.
std::vector<std::string> Words(const std::string& command) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  for (std::size_t i = 0; i < command.size(); ++i) {
    const char c = command[i];
    if (c == '\'' || c == '"') {
      const std::size_t end = command.find(c, i + 1);
      if (end == std::string::npos) throw std::runtime_error("unbalanced quote in: " + command);
      word += command.substr(i + 1, end - i - 1);
      inWord = true;
      i = end;
    } else if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

// One argument quoted as CommandLineToArgvW reads it back.
std::wstring Quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// An inheritable handle, closed with the object.
class Handle {
 public:
  Handle(const std::filesystem::path& path, DWORD access, DWORD creation) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    handle_ = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, creation,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path.string());
  }
  ~Handle() { CloseHandle(handle_); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace

RunResult Run(const std::string& command, const std::filesystem::path& cwd) {
  TempDir capture;
  RunResult result;
  {
    const Handle in(L"NUL", GENERIC_READ, OPEN_EXISTING);
    const Handle out(capture / "out", GENERIC_WRITE, CREATE_ALWAYS);
    const Handle err(capture / "err", GENERIC_WRITE, CREATE_ALWAYS);
    std::vector<std::string> words = Words(command);
    // A program given as a path from the root gets its drive (Z: under Wine).
    if (!words.empty() && words[0].starts_with("/"))
      words[0] = std::filesystem::absolute(words[0]).make_preferred().string();
    std::wstring line;
    for (const auto& word : words) line += (line.empty() ? L"" : L" ") + Quoted(Wide(word));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in.get();
    startup.hStdOutput = out.get();
    startup.hStdError = err.get();
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, cwd.c_str(),
                        &startup, &process))
      throw std::runtime_error("cannot start: " + command);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    result.exitCode = static_cast<int>(code);
  }
  result.out = ReadFile(capture / "out");
  result.err = ReadFile(capture / "err");
  return result;
}

}  // namespace marksend::test
#endif  // _WIN32
