// The window's dialogs behind one seam, so that tests can answer them: the
// save dialog and the information, error and question message boxes, all
// with the application title as their caption. Thread rule: the window's
// thread only.
#pragma once

// commdlg.h needs windows.h before it.
// clang-format off
#include <windows.h>
#include <commdlg.h>
// clang-format on

#include <optional>
#include <string>

namespace marksend::win32 {

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // The path the user chose in the export's save dialog, or nothing when cancelled.
  virtual std::optional<std::wstring> SaveFileName(HWND owner) = 0;
  // An information box with the single button OK; returns when it is closed.
  virtual void Information(HWND owner, const std::wstring& text) = 0;
  // The standard error box: the application title, an error icon, OK.
  virtual void Error(HWND owner, const std::wstring& text) = 0;
  // A question box with Yes and No, No the default; true for Yes.
  virtual bool Question(HWND owner, const std::wstring& text) = 0;
};

// The export's save dialog as GetSaveFileNameW takes it: the title, the file
// name offered, the default extension and the one filter of the layout; it
// does not ask before an existing file is chosen. Holds its own buffers, so
// it must not be copied or moved once made.
class SaveDialogSetup {
 public:
  explicit SaveDialogSetup(HWND owner);
  SaveDialogSetup(const SaveDialogSetup&) = delete;
  SaveDialogSetup& operator=(const SaveDialogSetup&) = delete;

  OPENFILENAMEW& Request() { return request_; }
  std::wstring ChosenPath() const { return file_.c_str(); }

 private:
  std::wstring title_;
  std::wstring filter_;  // name NUL pattern NUL NUL
  std::wstring defaultExt_;
  std::wstring file_;  // in and out, MAX_PATH-sized and more
  OPENFILENAMEW request_{};
};

// The real dialogs: GetSaveFileNameW and MessageBoxW.
class SystemDialogs : public Dialogs {
 public:
  std::optional<std::wstring> SaveFileName(HWND owner) override;
  void Information(HWND owner, const std::wstring& text) override;
  void Error(HWND owner, const std::wstring& text) override;
  bool Question(HWND owner, const std::wstring& text) override;
};

}  // namespace marksend::win32
