#include "app/window_host.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <utility>

#include "app/empty_year_texts.h"
#include "app/host_publish.h"
#include "app/upload_texts.h"
#include "base/error.h"
#include "base/path_text.h"
#include "export/export_stopped.h"
#include "publish/publish_settings.h"

namespace marksend {

template <typename F>
auto WindowHost::Call(F&& action) -> std::invoke_result_t<F&> {
  using Result = std::invoke_result_t<F&>;
  const std::optional<int> position = position_.TakeHeld();
  const std::optional<int> rows = rows_.TakeHeld();
  auto body = [this, position, rows, &action]() -> Result {
    if (position) ShowPosition(*position);
    if (rows) ShowRows(*rows);
    return action();
  };
  if (OnWindowThread()) return body();

  std::exception_ptr failure;
  bool ran = false;
  std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> result{};
  RunOnWindowThread([&] {
    ran = true;
    try {
      if constexpr (std::is_void_v<Result>)
        body();
      else
        result.emplace(body());
    } catch (...) {
      failure = std::current_exception();  // not into the toolkit's event loop
    }
  });
  if (failure) std::rethrow_exception(failure);
  if (!ran) throw Error("The main window is gone.");
  if constexpr (!std::is_void_v<Result>) return std::move(*result);
}

std::string WindowHost::OutputFolder() {
  return Call([this] { return ChosenFolder(); });
}

std::string WindowHost::YearText() {
  return Call([this] { return YearBoxText(); });
}

std::string WindowHost::PageText(PageId page) {
  return Call([this, page] { return MemoText(page); });
}

void WindowHost::SetProgressMax(int max) {
  Call([this, max] { SetBarMaximum(max); });
}

void WindowHost::SetProgressPosition(int position) {
  if (position_.Hold(position, FrameThrottle::Clock::now(), !OnWindowThread())) return;
  Call([this, position] { ShowPosition(position); });
}

void WindowHost::SetRowCounter(int count) {
  if (rows_.Hold(count, FrameThrottle::Clock::now(), !OnWindowThread())) return;
  Call([this, count] { ShowRows(count); });
}

void WindowHost::ShowFinished() {
  std::optional<std::string> uploaded = std::exchange(uploaded_, std::nullopt);
  Call([this, &uploaded] {
    ShowWorking(false);
    ShowSucceeded();
    if (uploaded) ShowInformation(*uploaded);
  });
}

void WindowHost::ClearRunning() {
  Call([this] { ClearRunningFlag(); });
}

bool WindowHost::ConfirmEmptyPublish(const std::string& year) {
  return Call([this, &year] {
    const bool yes = AskQuestion(EmptyYearQuestion(year));
    if (!yes) ShowWorking(false);
    return yes;
  });
}

void WindowHost::Published(const std::string& folder) {
  uploaded_.reset();
  constexpr int kBar = 1000;
  try {
    const std::optional<PublishSettings> settings = LoadPublishSettings(std::filesystem::current_path());
    if (!settings) return;
    SetProgressMax(kBar);
    SetProgressPosition(0);
    const UploadProgress progress = [this](std::uint64_t sent, std::uint64_t total) {
      SetProgressPosition(total == 0 ? kBar : static_cast<int>(sent * kBar / total));
      SetRowCounter(static_cast<int>(sent / 1024));
    };
    if (upload_)
      upload_(PathFromText(folder), *settings, progress);
    else
      PublishToHost(PathFromText(folder), *settings, progress);
    uploaded_ = UploadSucceededText(*settings);
  } catch (const ExportStopped&) {
    throw;
  } catch (const std::exception& e) {
    throw Error(UploadFailedText(e));
  }
}

void WindowHost::ReportFailure(const std::string& message) {
  Call([this, &message] {
    ShowWorking(false);
    ShowError(message);
  });
}

}  // namespace marksend
