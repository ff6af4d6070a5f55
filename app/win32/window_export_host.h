// The Win32 main window as the export's host. Each action is carried out on
// the window's thread while the worker waits: SendMessage from the worker's
// thread does exactly that. Called on the window's thread itself, an action
// runs at once. The bar's position and the row count are shown at most once
// a frame (the last ones always). StopRequested may be asked from any thread.
#pragma once

#include <windows.h>

#include <atomic>

#include "app/frame_throttle.h"
#include "export/export_host.h"

namespace marksend::win32 {

class TFormMain;

class WindowExportHost : public ExportHost {
 public:
  explicit WindowExportHost(TFormMain& form) : form_(form) {}

  std::string OutputFolder() override;
  std::string YearText() override;
  std::string PageText(PageId page) override;
  void SetProgressMax(int max) override;
  void SetProgressPosition(int position) override;
  void SetRowCounter(int count) override;
  void ShowFinished() override;
  void ClearRunning() override;
  // Hides the working label and shows the message in the standard error box.
  void ReportFailure(const std::string& message) override;
  // Asks the user in Thai; on "no" hides the working label (nothing was published).
  bool ConfirmEmptyPublish(const std::string& year) override;
  bool StopRequested() const override { return stop_.load(); }

  // Set by the window when it closes during a run; cleared for a new run.
  void RequestStop(bool stop) { stop_.store(stop); }

 private:
  bool OnWindowThread() const;
  // Runs action on the window's thread and waits, showing first a position
  // and a row count that were held back.
  template <typename F>
  auto Call(F&& action);
  void ShowPosition(int position);  // on the window's thread
  void ShowRows(int count);         // on the window's thread

  TFormMain& form_;
  std::atomic<bool> stop_{false};
  // Touched only by the thread that calls the actions.
  FrameThrottle position_;
  FrameThrottle rows_;
};

}  // namespace marksend::win32
