// What both main windows (Qt's and the Win32 one) are as the export's host,
// without the toolkit: each action is carried out on the window's thread
// while the worker waits, and called on the window's thread itself it runs
// at once; the bar's position and the row count are shown at most once a
// frame (the last ones always, before the next action); the labels and
// boxes change in the order a run needs. A window supplies its toolkit's
// part below. Thread rule: the actions come from the worker's thread (or the
// window's); StopRequested and RequestStop from any thread.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "app/frame_throttle.h"
#include "export/export_host.h"
#include "export/site_upload.h"
#include "publish/publish_settings.h"

namespace marksend {

class WindowHost : public ExportHost {
 public:
  std::string OutputFolder() final;
  std::string YearText() final;
  std::string PageText(PageId page) final;
  void SetProgressMax(int max) final;
  void SetProgressPosition(int position) final;
  void SetRowCounter(int count) final;
  // Hides the working label and shows the success label, then the box that
  // tells of the run's upload, if it had one.
  void ShowFinished() final;
  void ClearRunning() final;
  // Hides the working label and shows the message in the error box.
  void ReportFailure(const std::string& message) final;
  // Asks the user in Thai; on "no" hides the working label (nothing was published).
  bool ConfirmEmptyPublish(const std::string& year) final;
  // With a URL under Config.ini's [Publish] (read from the working folder),
  // uploads the folder's site there, showing the share sent on the bar and
  // the kilobytes sent on the counter; a failure is the run's failure, told
  // in Thai (upload_texts.h).
  void Published(const std::string& folder) final;
  bool StopRequested() const final { return stop_.load(); }

  // Set by the window when it closes during a run; cleared for a new run.
  void RequestStop(bool stop) { stop_.store(stop); }

  // How a finished export reaches the web host: PublishToHost, or in a test
  // a stand-in for a host that cannot be had here (one whose disk is full).
  using HostUpload =
      std::function<void(const std::filesystem::path&, const PublishSettings&, const UploadProgress&)>;
  // Set on the window's thread while no run is under way.
  void SetHostUpload(HostUpload upload) { upload_ = std::move(upload); }

 protected:
  // The toolkit's part. Whether the caller runs on the window's thread:
  virtual bool OnWindowThread() const = 0;
  // Runs action on the window's thread and returns once it has run.
  virtual void RunOnWindowThread(const std::function<void()>& action) = 0;
  // The window's controls, each called on the window's thread:
  virtual std::string ChosenFolder() = 0;  // UTF-8
  virtual std::string YearBoxText() = 0;
  virtual std::string MemoText(PageId page) = 0;
  virtual void SetBarMaximum(int max) = 0;
  virtual void ShowPosition(int position) = 0;  // painted at once
  virtual void ShowRows(int count) = 0;         // the label grows with the count
  virtual void ShowWorking(bool shown) = 0;     // LabelStart
  virtual void ShowSucceeded() = 0;             // LabelEnd
  virtual void ClearRunningFlag() = 0;
  virtual bool AskQuestion(const std::string& text) = 0;  // true for yes
  virtual void ShowInformation(const std::string& text) = 0;
  virtual void ShowError(const std::string& text) = 0;

 private:
  // Runs action on the window's thread and waits, showing first a position
  // and a row count that were held back. An error the action raises comes
  // back to the caller.
  template <typename F>
  auto Call(F&& action) -> std::invoke_result_t<F&>;

  std::atomic<bool> stop_{false};
  HostUpload upload_;  // empty: PublishToHost
  // Touched only by the thread that calls the actions.
  FrameThrottle position_;
  FrameThrottle rows_;
  std::optional<std::string> uploaded_;  // the success box of this run's upload
};

}  // namespace marksend
