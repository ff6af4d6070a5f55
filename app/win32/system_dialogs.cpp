#include <string>

#include "app/form_layout.h"
#include "app/win32/dialogs.h"
#include "base/error.h"
#include "base/utf16.h"

namespace marksend::win32 {

namespace {
constexpr std::size_t kPathChars = 32768;  // the longest path Windows knows
}

SaveDialogSetup::SaveDialogSetup(HWND owner)
    : title_(Utf8ToWide(form::kSaveDialog.title)),
      filter_(Utf8ToWide(form::kSaveDialog.filterName) + L'\0' + Utf8ToWide(form::kSaveDialog.filterGlob) +
              L'\0' + L'\0'),
      defaultExt_(Utf8ToWide(form::kSaveDialog.defaultExt)),
      file_(Utf8ToWide(form::kSaveDialog.fileName)) {
  file_.resize(kPathChars, L'\0');
  request_.lStructSize = sizeof(request_);
  request_.hwndOwner = owner;
  request_.lpstrFilter = filter_.c_str();
  request_.nFilterIndex = 1;
  request_.lpstrFile = file_.data();
  request_.nMaxFile = static_cast<DWORD>(file_.size());
  request_.lpstrTitle = title_.c_str();
  request_.lpstrDefExt = defaultExt_.c_str();
  // The platform's defaults; no OFN_OVERWRITEPROMPT: choosing the existing
  // document is the usual case, since the export's file names are fixed.
  request_.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;
}

std::optional<std::wstring> SystemDialogs::SaveFileName(HWND owner) {
  SaveDialogSetup setup(owner);
  if (GetSaveFileNameW(&setup.Request())) return setup.ChosenPath();
  if (const DWORD error = CommDlgExtendedError(); error != 0)
    throw marksend::Error("The save dialog could not be shown (error " + std::to_string(error) + ").");
  return std::nullopt;
}

void SystemDialogs::Information(HWND owner, const std::wstring& text) {
  MessageBoxW(owner, text.c_str(), Utf8ToWide(form::kApplicationTitle).c_str(), MB_OK | MB_ICONINFORMATION);
}

void SystemDialogs::Error(HWND owner, const std::wstring& text) {
  MessageBoxW(owner, text.c_str(), Utf8ToWide(form::kApplicationTitle).c_str(), MB_OK | MB_ICONERROR);
}

bool SystemDialogs::Question(HWND owner, const std::wstring& text) {
  return MessageBoxW(owner, text.c_str(), Utf8ToWide(form::kApplicationTitle).c_str(),
                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

}  // namespace marksend::win32
