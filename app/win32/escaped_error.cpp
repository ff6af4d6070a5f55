#include "app/win32/escaped_error.h"

#include <exception>
#include <string>

#include "app/win32/dialogs.h"
#include "base/utf16.h"

namespace marksend::win32 {

void ShowEscapedError(Dialogs& dialogs, HWND owner) {
  std::wstring text;
  try {
    throw;
  } catch (const std::exception& e) {
    text = Utf8ToWide(e.what());
  } catch (...) {
    // Not one of ours: shown with an empty text.
  }
  dialogs.Error(owner, text);
}

}  // namespace marksend::win32
