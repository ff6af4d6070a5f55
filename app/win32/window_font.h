// The window's typeface: Tahoma where it carries Thai letters (as on
// Windows), else the first installed face of the layout's list that does.
// Thread rule: any thread.
#pragma once

#include <windows.h>

#include <string>

#include "app/win32/gdi_object.h"

namespace marksend::win32 {

// The family name to use for every control of the window; chosen once.
const std::wstring& WindowFontFamily();

// That family, the given number of pixels high.
Font CreateWindowFont(int pixels, BYTE charset = DEFAULT_CHARSET);

}  // namespace marksend::win32
