#include "bench/php_memory.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/error.h"

extern char** environ;

namespace marksend::bench {

namespace {

// A PHP single-quoted literal.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

}  // namespace

long PhpLookupPeakKib(const std::filesystem::path& folder, const std::string& page, const std::string& code,
                      const std::string& birth) {
  const std::string script = page.empty() ? std::string()
                                          : "$_POST = array('ID' => " + Quoted(code) + ", 'BDate' => " +
                                                Quoted(birth) + "); ob_start(); include " +
                                                Quoted((folder / page).string()) + "; ob_end_clean();";
  // opcache is off for the command line, as Debian ships it.
  std::vector<std::string> argv{"php", "-d", "memory_limit=-1", "-r", script};
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, "php", &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw Error(std::string("Cannot run php: ") + std::strerror(rc));
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0)
    if (errno != EINTR) throw Error("Cannot wait for php.");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw Error("php failed on " + (folder / page).string() + ".");
  return usage.ru_maxrss;  // KiB on Linux
}

}  // namespace marksend::bench
