// TFormMain on Windows: the program's one main window (FormMain) drawn with
// the Win32 API. It connects at start-up, proposes the academic year, starts
// one export worker at a time and is that worker's host. Thread rule: the
// thread that made it, which runs its message loop; the worker reaches it
// through WindowExportHost.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "app/win32/gdi_object.h"
#include "db/connection.h"
#include "db/query.h"

namespace marksend::win32 {

class Dialogs;
class WindowExportHost;

// Carries a call from the worker onto the window's thread: lParam points to
// a std::function<void()> that the window runs while the sender waits.
inline constexpr UINT kRunOnWindowThread = WM_APP + 1;
// Posted by a click of BtnExport, so that the handler runs once the button
// has let go of the mouse.
inline constexpr UINT kExportClicked = WM_APP + 2;

class TFormMain {
 public:
  // Makes the window and its controls, hidden; dialogs must outlive the window.
  explicit TFormMain(Dialogs& dialogs);
  // Stops and waits for a run still under way before the connection goes.
  ~TFormMain();
  TFormMain(const TFormMain&) = delete;
  TFormMain& operator=(const TFormMain&) = delete;

  // The creation handler: connect (or show LabelDBerror), load the school
  // record when connected, put the default year into EditYear. Errors of the
  // settings or of the school record propagate to the caller.
  void FormCreate();

  HWND Handle() const { return hwnd_; }
  // Ends the message loop (WM_QUIT) once the window is gone.
  void QuitWhenClosed() { quitWhenClosed_ = true; }

  // Window state, for the program's own checks.
  db::Connection& Connection() { return DBConnection; }
  bool IsExportRunning() const { return ExportRunning; }
  std::string CurrentOutputFolder() const { return OutputFolder; }
  int DefaultAcademicYearShown() const { return DefaultYear; }
  // Whether the window has asked a run to stop (it is closing). Any thread.
  bool StopAsked() const;
  // The tip LabelDBerror shows; empty when it has none.
  std::wstring ConnectionLabelTip() const;

 private:
  friend class WindowExportHost;

  static LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

  void BuildControls();
  HWND MakeControl(const char* name, const wchar_t* windowClass, DWORD style, HFONT font);
  void DrawButton(const DRAWITEMSTRUCT& item);
  LRESULT ColourStatic(HDC dc, HWND control);
  void BtnExportClick();
  void StartExport();
  void FormClose();
  // Asks a run under way to stop and serves its calls until it has ended.
  void StopExportAndWait();

  Dialogs& dialogs_;
  db::Connection DBConnection;
  db::Query QuerySchool{DBConnection};
  std::unique_ptr<WindowExportHost> host_;
  std::string OutputFolder;  // UTF-8
  bool ExportRunning = false;
  int DefaultYear = 0;
  bool quitWhenClosed_ = false;

  Font font11_, font13_, font13Thai_, font16_;
  HWND hwnd_ = nullptr;
  // Owned by the window as its children.
  HWND PanelTop = nullptr;
  HWND PanelMain = nullptr;
  HWND Bevel1 = nullptr;
  HWND Bevel2 = nullptr;
  HWND fcLabel1 = nullptr;
  HWND Label1 = nullptr;
  HWND EditYear = nullptr;
  HWND editYearSpin_ = nullptr;
  HWND BtnExport = nullptr;
  HWND ProgressBar = nullptr;
  HWND LabelRecNo = nullptr;
  HWND LabelRNo = nullptr;
  HWND LabelDBerror = nullptr;
  HWND LabelStart = nullptr;
  HWND LabelEnd = nullptr;
  HWND Minput = nullptr;
  HWND Mgradeviewer = nullptr;
  HWND labelDBerrorTip_ = nullptr;  // made when the label has a tip to show
};

// The one main window, set while it exists.
extern TFormMain* FormMain;

}  // namespace marksend::win32
