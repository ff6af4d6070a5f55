// Small ASCII text helpers shared across the tree: case folding for names
// and keywords (Thai and other non-ASCII bytes must match exactly), trimming,
// a statement's first line. Pure functions; thread-safe.
#pragma once

#include <cstddef>
#include <string_view>

namespace marksend::text {

inline char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// a equals b but for the case of ASCII letters.
inline bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

// word occurs in text but for the case of ASCII letters.
bool ContainsIgnoringCase(std::string_view text, std::string_view word);

// text without the characters of blanks at either end.
std::string_view Trimmed(std::string_view text, std::string_view blanks = " \t");

// text up to its first line break, for quoting a statement in a message.
std::string_view FirstLine(std::string_view text);

}  // namespace marksend::text
