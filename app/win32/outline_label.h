// A label whose text is filled in one colour and outlined in another, like
// the title and the state labels of the main window: a window class of its
// own. Its caption is the window text; its font comes with WM_SETFONT and is
// not owned. Thread rule: the window's thread only.
#pragma once

#include <windows.h>

namespace marksend::win32 {

struct OutlineColours {
  COLORREF text;
  COLORREF outline;
};

// Creates the label as a hidden or shown child of parent.
HWND CreateOutlineLabel(HWND parent, int id, const wchar_t* caption, RECT place, OutlineColours colours,
                        bool shown);

OutlineColours OutlineLabelColours(HWND label);

}  // namespace marksend::win32
