// UTF-8 (the engine's text) to UTF-16 (the Win32 API's) and back. Pure
// functions; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace marksend::win32 {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

}  // namespace marksend::win32
