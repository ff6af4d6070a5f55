// The window's message boxes as Windows' own look: the application title as
// the caption, the system's icon, the text and OK, or Yes and No with No the
// default; modal to the owner. The text is drawn in the window's face, which
// carries Thai letters: Windows' MessageBox takes the system's message font,
// and where that has no Thai (Wine's) the Thai texts would show as boxes.
// Thread rule: the owner's thread.
#pragma once

#include <windows.h>

#include <string>

namespace marksend::win32 {

enum class BoxKind { Information, Error, Question };

// Shows the box until a button is chosen; returns IDOK, IDYES or IDNO. Closing
// the box otherwise (Esc, the title bar's button) answers OK, or No to a
// question. Throws Error when the box cannot be shown.
int ShowMessageBox(HWND owner, const std::wstring& text, BoxKind kind);

}  // namespace marksend::win32
