// Reading and showing the state of child controls. Thread rule: the
// controls' thread.
#pragma once

#include <windows.h>

#include <string>

namespace marksend::win32 {

// A window's whole text.
std::wstring TextOf(HWND window);

// Whether the control itself is set to show (its parent may still be hidden).
bool Shown(HWND control);
void SetShown(HWND control, bool shown);

}  // namespace marksend::win32
