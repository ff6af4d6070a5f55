// The export's progress bar: a filled share of its width and, centred on it,
// the whole-number percentage without a percent sign. A window class of its
// own that answers the common progress bar's messages PBM_SETRANGE32,
// PBM_SETPOS, PBM_GETPOS and PBM_GETRANGE; its window text is the number it
// shows. Thread rule: the window's thread only.
#pragma once

#include <windows.h>

namespace marksend::win32 {

// A bar of range 0 to 100 at position 0.
HWND CreatePercentBar(HWND parent, int id, RECT place);

}  // namespace marksend::win32
