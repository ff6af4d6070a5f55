#include "cli/console_host.h"

#include "app/empty_year_texts.h"
#include "cli/interrupt.h"
#include "web/page_texts.h"

namespace marksend::cli {

ConsoleHost::ConsoleHost(std::string folder, std::string year, bool showProgress, bool allowEmpty)
    : folder_(std::move(folder)),
      year_(std::move(year)),
      allowEmpty_(allowEmpty),
      bar_(stderr, showProgress) {}

std::string ConsoleHost::PageText(PageId page) {
  return std::string(page == PageId::Input ? web::InputPage() : web::GradeViewerPage());
}

void ConsoleHost::ClearRunning() {
  // The worker touches nothing of the host after this, so main may go on.
  std::lock_guard lock(mutex_);
  cleared_ = true;
  cleared_cv_.notify_all();
}

bool ConsoleHost::ConfirmEmptyPublish(const std::string& year) {
  if (!allowEmpty_) failure_ = EmptyYearRefusal(year, folder_);
  return allowEmpty_;
}

bool ConsoleHost::StopRequested() const { return InterruptRequested(); }

void ConsoleHost::WaitCleared(const std::function<void()>& onStop) {
  // A signal handler can only set a flag: this thread looks at it.
  constexpr std::chrono::milliseconds kLook{50};
  bool stopped = false;
  std::unique_lock lock(mutex_);
  while (!cleared_cv_.wait_for(lock, kLook, [&] { return cleared_; })) {
    if (stopped || !StopRequested()) continue;
    stopped = true;
    lock.unlock();
    onStop();
    lock.lock();
  }
  bar_.Finish();
}

}  // namespace marksend::cli
