#include "app/win32/program_start.h"

#include "app/win32/escaped_error.h"
#include "app/win32/form_main.h"

namespace marksend::win32 {

std::unique_ptr<TFormMain> CreateMainWindow(Dialogs& dialogs) {
  auto form = std::make_unique<TFormMain>(dialogs);
  try {
    form->FormCreate();
  } catch (...) {
    ShowEscapedError(dialogs, form->Handle());
  }
  ShowWindow(form->Handle(), SW_SHOWNORMAL);
  UpdateWindow(form->Handle());
  return form;
}

}  // namespace marksend::win32
