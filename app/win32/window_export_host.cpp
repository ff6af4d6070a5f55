#include "app/win32/window_export_host.h"

#include <commctrl.h>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "app/empty_year_texts.h"
#include "app/win32/dialogs.h"
#include "app/win32/form_main.h"
#include "app/win32/wide_text.h"
#include "app/win32/window_text.h"

namespace marksend::win32 {

namespace {

// Runs action on window's thread while the caller waits: a message sent from
// another thread is handled by the window's thread the next time it looks at
// its queue (also inside a dialog's loop), and SendMessage returns when it
// has been. An error the action raises is carried back to the caller.
template <typename F>
auto SendToWindow(HWND window, F&& action) -> std::invoke_result_t<F&> {
  using Result = std::invoke_result_t<F&>;
  std::exception_ptr failure;
  bool ran = false;
  if constexpr (std::is_void_v<Result>) {
    std::function<void()> body = [&] {
      ran = true;
      try {
        action();
      } catch (...) {
        failure = std::current_exception();
      }
    };
    SendMessageW(window, kRunOnWindowThread, 0, reinterpret_cast<LPARAM>(&body));
    if (failure) std::rethrow_exception(failure);
  } else {
    std::optional<Result> result;
    std::function<void()> body = [&] {
      ran = true;
      try {
        result.emplace(action());
      } catch (...) {
        failure = std::current_exception();
      }
    };
    SendMessageW(window, kRunOnWindowThread, 0, reinterpret_cast<LPARAM>(&body));
    if (failure) std::rethrow_exception(failure);
    if (!ran) throw std::runtime_error("The main window is gone.");
    return std::move(*result);
  }
}

}  // namespace

bool WindowExportHost::OnWindowThread() const {
  return GetWindowThreadProcessId(form_.hwnd_, nullptr) == GetCurrentThreadId();
}

template <typename F>
auto WindowExportHost::Call(F&& action) {
  const std::optional<int> position = position_.TakeHeld();
  const std::optional<int> rows = rows_.TakeHeld();
  auto body = [this, position, rows, &action] {
    if (position) ShowPosition(*position);
    if (rows) ShowRows(*rows);
    return action();
  };
  if (OnWindowThread()) return body();
  return SendToWindow(form_.hwnd_, body);
}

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

std::string WindowExportHost::OutputFolder() {
  return Call([this] { return form_.OutputFolder; });
}

std::string WindowExportHost::YearText() {
  return Call([this] { return Narrow(TextOf(form_.EditYear)); });
}

std::string WindowExportHost::PageText(PageId page) {
  return Call(
      [this, page] { return Narrow(TextOf(page == PageId::Input ? form_.Minput : form_.Mgradeviewer)); });
}

void WindowExportHost::SetProgressMax(int max) {
  Call([this, max] { SendMessageW(form_.ProgressBar, PBM_SETRANGE32, 0, max); });
}

void WindowExportHost::SetProgressPosition(int position) {
  if (position_.Hold(position, FrameThrottle::Clock::now(), !OnWindowThread())) return;
  Call([this, position] { ShowPosition(position); });
}

void WindowExportHost::SetRowCounter(int count) {
  if (rows_.Hold(count, FrameThrottle::Clock::now(), !OnWindowThread())) return;
  Call([this, count] { ShowRows(count); });
}

void WindowExportHost::ShowFinished() {
  Call([this] {
    SetShown(form_.LabelStart, false);
    SetShown(form_.LabelEnd, true);
  });
}

void WindowExportHost::ClearRunning() {
  Call([this] { form_.ExportRunning = false; });
}

bool WindowExportHost::ConfirmEmptyPublish(const std::string& year) {
  return Call([this, &year] {
    const bool yes = form_.dialogs_.Question(form_.hwnd_, Widen(EmptyYearQuestion(year)));
    if (!yes) SetShown(form_.LabelStart, false);
    return yes;
  });
}

void WindowExportHost::ReportFailure(const std::string& message) {
  Call([this, &message] {
    SetShown(form_.LabelStart, false);
    form_.dialogs_.Error(form_.hwnd_, Widen(message));
  });
}

}  // namespace marksend::win32
