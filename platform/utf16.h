// UTF-8 <-> UTF-16, for the wide-character ODBC calls and settings files
// saved as UTF-16. Pure functions; thread-safe.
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

}  // namespace marksend
