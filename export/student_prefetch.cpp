#include "export/student_prefetch.h"

#include <algorithm>

#include "export/export_stopped.h"

namespace marksend {

StudentPrefetch::StudentPrefetch(db::Session& session, std::vector<Student> students, const ExportHost& host)
    : session_(session),
      host_(host),
      students_(std::move(students)),
      results_(students_.size()),
      rounds_(session_, students_, results_, [this] { return Stopping(); }),
      thread_([this] { Fetch(); }) {}

StudentPrefetch::~StudentPrefetch() {
  bool fetching = false;
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    fetching = !done_;
  }
  changed_.notify_all();
  // A round it waits for is cancelled; the session is then the run's again.
  if (fetching) session_.Interrupt();
  thread_.join();
  if (fetching) session_.Resume();
}

bool StudentPrefetch::Stopping() const { return quit_ || host_.StopRequested(); }

void StudentPrefetch::Fetch() {
  try {
    size_t next = 0, previousUnits = 0;
    while (next < students_.size()) {
      {
        // The next window once the writer writes the last one fetched.
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return quit_ || windowsEntered_ == windowsPublished_; });
      }
      if (Stopping()) break;
      const size_t budget = StudentRounds::RoundBudget(documentBytes_);
      const size_t size = session_.StartWindow(previousUnits, 2 * budget);
      size_t end = size > 0 ? std::min(next + size, students_.size()) : next + 1;
      if (size > 0) end = rounds_.Fetch(next, end, budget);
      {
        std::lock_guard lock(mutex_);
        published_.emplace_back(next, end);
        ++windowsPublished_;
      }
      changed_.notify_all();
      previousUnits = end - next;
      next = end;
    }
  } catch (...) {
    // Nothing more is fetched: the writer runs the rest one by one, and
    // meets any fault there.
  }
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  changed_.notify_all();
}

void StudentPrefetch::Before(size_t index, size_t documentBytes) {
  documentBytes_ = documentBytes;
  if (started_ && current_ < results_.size()) results_[current_].Clear();  // what it did not ask for
  started_ = true;
  current_ = index;
  if (index < windowEnd_) return;
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!published_.empty()) {
      windowEnd_ = published_.front().second;
      published_.pop_front();
      ++windowsEntered_;
      changed_.notify_all();
      if (index < windowEnd_) return;
      continue;
    }
    if (done_) {
      windowEnd_ = results_.size();  // the rest one by one
      return;
    }
    changed_.wait_for(lock, kStopCheck);
    if (host_.StopRequested()) throw ExportStopped();
  }
}

bool StudentPrefetch::Take(const std::string& sql, db::ResultSet& out) {
  return current_ < results_.size() && results_[current_].Take(sql, out);
}

}  // namespace marksend
