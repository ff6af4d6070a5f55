#include "db/odbc/statement_canceller.h"

#include <algorithm>

#include "base/error.h"

namespace marksend::db::odbc {

StatementCanceller::~StatementCanceller() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  if (again_.joinable()) again_.join();
}

void StatementCanceller::Interrupt() {
  std::lock_guard lock(mutex_);
  if (interrupted_ || closing_) return;
  interrupted_ = true;
  if (running_ != SQL_NULL_HANDLE) SQLCancel(running_);
  if (!again_.joinable()) again_ = std::thread(&StatementCanceller::CancelAgainWhileRunning, this);
}

void StatementCanceller::Resume() {
  std::thread again;
  {
    std::lock_guard lock(mutex_);
    interrupted_ = false;
    again.swap(again_);
  }
  changed_.notify_all();
  if (again.joinable()) again.join();
}

bool StatementCanceller::Interrupted() const {
  std::lock_guard lock(mutex_);
  return interrupted_;
}

void StatementCanceller::CancelAgainWhileRunning() {
  std::unique_lock lock(mutex_);
  while (interrupted_ && !closing_) {
    changed_.wait_for(lock, kRetryEvery);
    if (interrupted_ && !closing_ && running_ != SQL_NULL_HANDLE) SQLCancel(running_);
  }
}

StatementCanceller::Running::Running(StatementCanceller& canceller, SQLHSTMT statement)
    : canceller_(canceller) {
  std::lock_guard lock(canceller_.mutex_);
  if (canceller_.interrupted_) throw Error("The statement was not run: the run is stopping.");
  canceller_.running_ = statement;
}

StatementCanceller::Running::~Running() {
  std::lock_guard lock(canceller_.mutex_);
  canceller_.running_ = SQL_NULL_HANDLE;
}

void CancellerGroup::Join(StatementCanceller& canceller) {
  std::lock_guard lock(mutex_);
  members_.push_back(&canceller);
  if (interrupted_) canceller.Interrupt();
}

void CancellerGroup::Leave(StatementCanceller& canceller) {
  std::lock_guard lock(mutex_);
  members_.erase(std::remove(members_.begin(), members_.end(), &canceller), members_.end());
}

void CancellerGroup::Interrupt() {
  std::lock_guard lock(mutex_);
  interrupted_ = true;
  for (StatementCanceller* canceller : members_) canceller->Interrupt();
}

void CancellerGroup::Resume() {
  std::lock_guard lock(mutex_);
  interrupted_ = false;
  for (StatementCanceller* canceller : members_) canceller->Resume();
}

}  // namespace marksend::db::odbc
