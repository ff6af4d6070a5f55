// The Qt main window as the export's host (window_host.h): the worker's
// calls reach the window's thread as blocking queued calls.
#pragma once

#include "app/window_host.h"

namespace marksend {

class TFormMain;

class WindowExportHost : public WindowHost {
 public:
  explicit WindowExportHost(TFormMain& form) : form_(form) {}

 protected:
  bool OnWindowThread() const override;
  void RunOnWindowThread(const std::function<void()>& action) override;
  std::string ChosenFolder() override;
  std::string YearBoxText() override;
  std::string MemoText(PageId page) override;
  void SetBarMaximum(int max) override;
  void ShowPosition(int position) override;
  void ShowRows(int count) override;
  void ShowWorking(bool shown) override;
  void ShowSucceeded() override;
  void ClearRunningFlag() override;
  bool AskQuestion(const std::string& text) override;
  void ShowInformation(const std::string& text) override;
  void ShowError(const std::string& text) override;

 private:
  TFormMain& form_;
};

}  // namespace marksend
