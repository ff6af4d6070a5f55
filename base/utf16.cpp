#include "base/utf16.h"

#include <algorithm>

#include "base/utf8.h"

namespace marksend {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The character at text[pos], advancing pos; an ill-formed sequence is one
// U+FFFD, as the utf16.h contract says.
char32_t NextUtf8(std::string_view text, size_t& pos) {
  const size_t start = pos;
  char32_t cp;
  if (utf8::Next(text, pos, cp)) return cp;
  const size_t end =
      std::min(text.size(), start + utf8::SequenceLength(static_cast<unsigned char>(text[start])));
  while (pos < end && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
  return kReplacement;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const char32_t cp = NextUtf8(text, pos);
    if (cp < 0x10000) {
      out += static_cast<char16_t>(cp);
    } else {
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      utf8::Append(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      utf8::Append(out, kReplacement);
    } else {
      utf8::Append(out, unit);
    }
  }
  return out;
}

std::wstring Utf8ToWide(std::string_view text) {
  std::wstring out;
  if constexpr (sizeof(wchar_t) == sizeof(char16_t)) {
    const std::u16string units = Utf8ToUtf16(text);
    out.assign(units.begin(), units.end());
  } else {
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) out += static_cast<wchar_t>(NextUtf8(text, pos));
  }
  return out;
}

std::string WideToUtf8(std::wstring_view text) {
  if constexpr (sizeof(wchar_t) == sizeof(char16_t)) {
    std::u16string units(text.begin(), text.end());
    return Utf16ToUtf8(units);
  } else {
    std::string out;
    out.reserve(text.size());
    for (const wchar_t c : text) {
      const auto cp = static_cast<char32_t>(c);
      utf8::Append(out, cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ? kReplacement : cp);
    }
    return out;
  }
}

}  // namespace marksend
