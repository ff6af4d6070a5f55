// The program's start on Windows: the one main window, created and opened.
// Thread rule: the thread that will run the message loop.
#pragma once

#include <memory>

namespace marksend::win32 {

class Dialogs;
class TFormMain;

// Creates the main window (FormMain), runs FormCreate and shows the window.
// An error escaping FormCreate goes to the standard error box; the window
// opens all the same. The caller owns the window; dialogs must outlive it.
std::unique_ptr<TFormMain> CreateMainWindow(Dialogs& dialogs);

}  // namespace marksend::win32
