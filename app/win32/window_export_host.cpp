#include "app/win32/window_export_host.h"

#include <commctrl.h>

#include "app/win32/dialogs.h"
#include "app/win32/form_main.h"
#include "app/win32/window_text.h"
#include "base/utf16.h"

namespace marksend::win32 {

bool WindowExportHost::OnWindowThread() const {
  return GetWindowThreadProcessId(form_.hwnd_, nullptr) == GetCurrentThreadId();
}

void WindowExportHost::RunOnWindowThread(const std::function<void()>& action) {
  // A window already destroyed runs nothing; WindowHost then says so.
  SendMessageW(form_.hwnd_, kRunOnWindowThread, 0, reinterpret_cast<LPARAM>(&action));
}

std::string WindowExportHost::ChosenFolder() { return form_.OutputFolder; }

std::string WindowExportHost::YearBoxText() { return WideToUtf8(TextOf(form_.EditYear)); }

std::string WindowExportHost::MemoText(PageId page) {
  return WideToUtf8(TextOf(page == PageId::Input ? form_.Minput : form_.Mgradeviewer));
}

void WindowExportHost::SetBarMaximum(int max) { SendMessageW(form_.ProgressBar, PBM_SETRANGE32, 0, max); }

void WindowExportHost::ShowPosition(int position) {
  SendMessageW(form_.ProgressBar, PBM_SETPOS, static_cast<WPARAM>(position), 0);
  // Painted now, not at the window's next paint.
  RedrawWindow(form_.ProgressBar, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void WindowExportHost::ShowRows(int count) {
  const HWND label = form_.LabelRNo;
  const std::wstring text = std::to_wstring(count);
  SetWindowTextW(label, text.c_str());
  // Grows with the count, as the label sized to its caption does.
  RECT place;
  GetWindowRect(label, &place);
  HDC dc = GetDC(label);
  const HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(label, WM_GETFONT, 0, 0)));
  SIZE extent{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  SelectObject(dc, oldFont);
  ReleaseDC(label, dc);
  if (extent.cx > place.right - place.left)
    SetWindowPos(label, nullptr, 0, 0, extent.cx, place.bottom - place.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void WindowExportHost::ShowWorking(bool shown) { SetShown(form_.LabelStart, shown); }

void WindowExportHost::ShowSucceeded() { SetShown(form_.LabelEnd, true); }

void WindowExportHost::ClearRunningFlag() { form_.ExportRunning = false; }

bool WindowExportHost::AskQuestion(const std::string& text) {
  return form_.dialogs_.Question(form_.hwnd_, Utf8ToWide(text));
}

void WindowExportHost::ShowInformation(const std::string& text) {
  form_.dialogs_.Information(form_.hwnd_, Utf8ToWide(text));
}

void WindowExportHost::ShowError(const std::string& text) {
  form_.dialogs_.Error(form_.hwnd_, Utf8ToWide(text));
}

}  // namespace marksend::win32
