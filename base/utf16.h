// UTF-8 <-> UTF-16, the one converter between the engine's text and wide
// text: the wide-character ODBC calls, settings files saved as UTF-16, and
// the Windows API (arguments, console, window). Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace marksend {

// Each ill-formed UTF-8 sequence becomes one U+FFFD, which spans its lead
// byte and the continuation bytes that follow it, up to the length the lead
// announces.
std::u16string Utf8ToUtf16(std::string_view text);

// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// The same for wchar_t text: UTF-16 where wchar_t has 16 bits (Windows),
// UTF-32 elsewhere.
std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);

}  // namespace marksend
