#include "export/student_prefetch.h"

#include <algorithm>

#include "export/export_stopped.h"

namespace marksend {

StudentPrefetch::StudentPrefetch(db::Session& session, std::vector<Student> students, const ExportHost& host)
    : session_(session), host_(host), students_(std::move(students)), results_(students_.size()) {
  std::unique_ptr<db::Session> sibling = students_.size() > 1 ? session_.OpenSibling() : nullptr;
  const bool alone = !sibling;
  fetchers_.push_back(std::make_unique<Fetcher>(session_, nullptr, *this, alone));
  if (sibling) fetchers_.push_back(std::make_unique<Fetcher>(session_, std::move(sibling), *this, false));
  fetchersLeft_ = fetchers_.size();
  for (auto& fetcher : fetchers_)
    fetcher->thread = std::thread([this, &fetcher = *fetcher] { Fetch(fetcher); });
}

StudentPrefetch::~StudentPrefetch() {
  bool fetching = false;
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    fetching = fetchersLeft_ > 0;
  }
  changed_.notify_all();
  // A round a fetcher waits for is cancelled; the sessions are then the run's again.
  if (fetching) session_.Interrupt();
  for (auto& fetcher : fetchers_) fetcher->thread.join();
  if (fetching) session_.Resume();
}

bool StudentPrefetch::Stopping() const { return quit_ || host_.StopRequested(); }

size_t StudentPrefetch::RoundBudget() const {
  return StudentRounds::RoundBudget(documentBytes_) / fetchers_.size();
}

void StudentPrefetch::Fetch(Fetcher& fetcher) {
  size_t begin = 0, end = 0;
  bool batched = false;
  while (Claim(fetcher, begin, end, batched)) {
    if (!batched) {  // the session's choice: this one runs one by one
      Publish(begin, end, end);
      continue;
    }
    size_t fetched = begin;
    try {
      fetched = fetcher.rounds.Fetch(begin, end, RoundBudget());
    } catch (...) {
      // Nothing more is fetched here: the writer runs the window one by one,
      // and meets any fault there.
      Publish(begin, end, end);
      break;
    }
    fetcher.previousUnits = fetched - begin;
    Publish(begin, fetched, end);
  }
  {
    std::lock_guard lock(mutex_);
    --fetchersLeft_;
  }
  changed_.notify_all();
}

bool StudentPrefetch::Claim(Fetcher& fetcher, size_t& begin, size_t& end, bool& batched) {
  std::unique_lock lock(mutex_);
  // What a window did not reach comes first; the rest while the writer is
  // not too far behind.
  changed_.wait(lock, [this] {
    return quit_ || !returned_.empty() || unclaimed_ >= students_.size() ||
           ready_.size() + fetching_ < kAhead;
  });
  if (Stopping() || (returned_.empty() && unclaimed_ >= students_.size())) return false;
  const size_t budget = RoundBudget();
  const size_t size = fetcher.session.StartWindow(fetcher.previousUnits, 2 * budget);
  if (!returned_.empty()) {
    auto& [from, to] = returned_.front();
    begin = from;
    end = size > 0 ? std::min(from + size, to) : from + 1;
    if (end < to)
      from = end;
    else
      returned_.pop_front();
  } else {
    begin = unclaimed_;
    end = size > 0 ? std::min(begin + size, students_.size()) : begin + 1;
    unclaimed_ = end;
  }
  ++fetching_;
  batched = size > 0;
  return true;
}

void StudentPrefetch::Publish(size_t begin, size_t end, size_t claimedEnd) {
  {
    std::lock_guard lock(mutex_);
    --fetching_;
    if (end > begin) ready_[begin] = end;
    if (end < claimedEnd) returned_.emplace_front(std::max(end, begin), claimedEnd);
  }
  changed_.notify_all();
}

void StudentPrefetch::Before(size_t index, size_t documentBytes) {
  if (started_ && current_ < results_.size()) results_[current_].Clear();  // what it did not ask for
  started_ = true;
  current_ = index;
  // The document the export from a file ends with: as large again for the
  // students to come as for those written so far.
  documentBytes_ = index > 0 ? documentBytes / index * results_.size() : documentBytes;
  if (index < windowEnd_) return;
  std::unique_lock lock(mutex_);
  for (;;) {
    if (const auto window = ready_.find(index); window != ready_.end()) {
      windowEnd_ = window->second;
      ready_.erase(window);
      changed_.notify_all();
      return;
    }
    if (fetchersLeft_ == 0) {
      windowEnd_ = index + 1;  // one by one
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
