#include "publish/temporary_names.h"

#include <algorithm>
#include <atomic>

#include "os/processes.h"

namespace marksend {

namespace {

constexpr std::string_view kPrefix = ".htmarksend-";
constexpr std::string_view kSuffix = ".tmp";

// Takes a run of digits (at least one) followed by a dot off the end of text.
bool TakeNumberAtEnd(std::string_view& text) {
  size_t digits = 0;
  while (digits < text.size() && text[text.size() - 1 - digits] >= '0' &&
         text[text.size() - 1 - digits] <= '9')
    ++digits;
  if (digits == 0 || digits == text.size() || text[text.size() - 1 - digits] != '.') return false;
  text.remove_suffix(digits + 1);
  return true;
}

// What temp is the temporary name of; empty when it is none.
std::string_view TemporaryOf(std::string_view temp) {
  if (!temp.starts_with(kPrefix) || !temp.ends_with(kSuffix)) return {};
  temp.remove_prefix(kPrefix.size());
  temp.remove_suffix(kSuffix.size());
  if (!TakeNumberAtEnd(temp) || !TakeNumberAtEnd(temp)) return {};
  return temp;
}

}  // namespace

std::string NewTemporaryName(std::string_view name) {
  static std::atomic<unsigned long> counter{0};
  return std::string(kPrefix) + std::string(name) + "." + std::to_string(ProcessId()) + "." +
         std::to_string(++counter) + std::string(kSuffix);
}

std::string TemporaryNameFor(std::string_view name) {
  return std::string(kPrefix) + std::string(name) + ".1.1" + std::string(kSuffix);
}

bool IsTemporaryNameOf(std::string_view temp, std::string_view name) {
  return !name.empty() && TemporaryOf(temp) == name;
}

bool IsTemporaryName(std::string_view name, const std::vector<std::string>& siteNames) {
  if (!TemporaryOf(name).empty()) return true;
  if (!name.ends_with(kSuffix)) return false;
  name.remove_suffix(kSuffix.size());
  if (!name.starts_with('.') || !TakeNumberAtEnd(name)) return false;
  name.remove_prefix(1);
  return std::find(siteNames.begin(), siteNames.end(), name) != siteNames.end();
}

}  // namespace marksend
