#include "export/student_prefetch.h"

#include <algorithm>

#include "export/export_stopped.h"
#include "os/processes.h"

namespace marksend {

StudentPrefetch::StudentPrefetch(db::Session& session, std::vector<Student> students, const ExportHost& host)
    : session_(session), host_(host), students_(std::move(students)), results_(students_.size()) {
  fetchers_.push_back(std::make_unique<Fetcher>(session_, nullptr, *this));
  for (size_t k = 1; k < kFetchers && students_.size() > k; ++k) {
    std::unique_ptr<db::Session> sibling = session_.OpenSibling();
    if (!sibling) break;
    fetchers_.push_back(std::make_unique<Fetcher>(session_, std::move(sibling), *this));
  }
  fetchersLeft_ = fetchers_.size();
  ShareOneHeapAcrossThreads();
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
  StudentRounds& rounds = fetcher.rounds;
  const auto publish = [this](size_t begin, size_t end, size_t held) { Publish(begin, end, held); };
  const auto giveBack = [this](size_t begin, size_t end, size_t) { GiveBack(begin, end); };
  while (!Stopping()) {
    // One window more with each batch, up to one in each round.
    size_t begin = 0, end = 0;
    bool batched = false;
    if (rounds.Opened() < kDepth && Claim(fetcher, rounds.Opened() == 0, begin, end, batched)) {
      if (!batched) {  // the session's choice: this one runs one by one
        Publish(begin, end, 0);
        continue;
      }
      rounds.Open(begin, end);
    }
    if (rounds.Opened() == 0) break;
    try {
      rounds.Step(RoundBudget(), publish, giveBack);
    } catch (...) {
      // Nothing more is fetched here: the writer runs the open windows one
      // by one, and meets any fault there.
      rounds.Abandon(publish);
      break;
    }
  }
  {
    std::lock_guard lock(mutex_);
    --fetchersLeft_;
  }
  changed_.notify_all();
}

bool StudentPrefetch::Claim(Fetcher& fetcher, bool wait, size_t& begin, size_t& end, bool& batched) {
  std::unique_lock lock(mutex_);
  // What a window gave back comes first; the rest while the writer is not
  // too far behind: no more results waiting for it than one fetcher's batch
  // may hold, and twice the windows the fetchers keep open: the fetchers
  // finish windows out of the writer's order, so one or two usually wait
  // for it, and a fetcher must still open its next window meanwhile.
  const size_t ahead = 2 * kDepth * fetchers_.size();
  const auto claimable = [&] {
    return !givenBack_.empty() ||
           (unclaimed_ < students_.size() && ready_.size() + fetching_ < ahead && readyHeld_ < RoundBudget());
  };
  if (wait) changed_.wait(lock, [&] { return quit_ || claimable() || unclaimed_ >= students_.size(); });
  if (Stopping() || !claimable()) return false;
  const size_t budget = RoundBudget();
  // The window grows only once every window of the last batch had its size:
  // a batch carries each round of a window in turn.
  // A fetcher holds its batch and its open windows' results.
  const size_t held = fetcher.rounds.Held();
  const size_t size =
      fetcher.session.StartWindow(fetcher.rounds.SmallestWindow(), budget > held ? budget - held : 0);
  if (!givenBack_.empty()) {
    const auto first = givenBack_.begin();
    const auto [from, to] = *first;
    givenBack_.erase(first);
    begin = from;
    end = size > 0 ? std::min(from + size, to) : from + 1;
    if (end < to) givenBack_[end] = to;
  } else {
    begin = unclaimed_;
    end = size > 0 ? std::min(begin + size, students_.size()) : begin + 1;
    unclaimed_ = end;
  }
  ++fetching_;
  batched = size > 0;
  return true;
}

void StudentPrefetch::Publish(size_t begin, size_t end, size_t held) {
  {
    std::lock_guard lock(mutex_);
    --fetching_;
    if (end > begin) {
      ready_[begin] = {end, held};
      readyHeld_ += held;
    }
  }
  changed_.notify_all();
}

void StudentPrefetch::GiveBack(size_t begin, size_t end) {
  {
    std::lock_guard lock(mutex_);
    givenBack_[begin] = end;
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
      windowEnd_ = window->second.end;
      readyHeld_ -= window->second.held;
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
