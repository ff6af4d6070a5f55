#include "bench/php_memory.h"

#include <vector>

#include "base/error.h"
#include "bench/child_process.h"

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
  // The process reports its own high-water mark: a child's ru_maxrss would
  // start from this program's size at the fork.
  const std::string lookUp = page.empty() ? std::string()
                                          : "$_POST = array('ID' => " + Quoted(code) + ", 'BDate' => " +
                                                Quoted(birth) + "); ob_start(); include " +
                                                Quoted((folder / page).string()) + "; ob_end_clean(); ";
  const std::string script =
      lookUp + "preg_match('/VmHWM:\\s+(\\d+)/', file_get_contents('/proc/self/status'), $m); echo $m[1];";
  // opcache is off for the command line, as Debian ships it.
  const std::string out = RunCapture({"php", "-d", "memory_limit=-1", "-r", script});
  try {
    return std::stol(out);
  } catch (const std::exception&) {
    throw Error("php did not report its memory for " + (folder / page).string() + ": " + out.substr(0, 200));
  }
}

}  // namespace marksend::bench
