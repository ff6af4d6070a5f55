// The tip a control shows while the mouse rests on it: one tooltip window,
// owned by the control's top-level window and destroyed with it. Thread
// rule: the window's thread only.
#pragma once

#include <windows.h>

#include <string>

namespace marksend::win32 {

// Gives control the tip text, making the tooltip window at the first call
// (tip holds it; null before). Throws when the tooltip cannot be made.
void SetToolTip(HWND& tip, HWND control, const std::wstring& text);

// The tip text that tip holds for control; empty when it has none.
std::wstring ToolTipText(HWND tip, HWND control);

}  // namespace marksend::win32
