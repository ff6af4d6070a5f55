// marksend.exe: the desktop program on Windows. One main window; an error
// that escapes the start-up is shown in the standard error box. Always exits
// with 0.
#include <windows.h>

#include "app/win32/dialogs.h"
#include "app/win32/escaped_error.h"
#include "app/win32/form_main.h"
#include "app/win32/program_start.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  marksend::win32::SystemDialogs dialogs;
  try {
    const auto form = marksend::win32::CreateMainWindow(dialogs);
    form->QuitWhenClosed();
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  } catch (...) {
    marksend::win32::ShowEscapedError(dialogs, nullptr);
  }
  return 0;
}
